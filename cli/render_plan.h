// What quivelle render is to do, read from its options once, where the
// command line is read: every value typed and checked before a song is
// opened, so that a mistake is told at once (a typo in --cover-position
// before an hour of song is decoded up to --start) and once for a batch
// (not once for each of its songs). The render itself parses no text.
#pragma once

#include <cstdint>
#include <string>

#include "cli/media/output_type.h"
#include "cli/media/picture_overlay.h"
#include "cli/options.h"
#include "cli/render_options.h"
#include "cli/render_timeline.h"

struct RenderPlan {
    PictureSize size;
    RenderTimes times;
    RenderTimeline timeline;
    OutputType output;
    int64_t videoBitrate = 0, audioBitrate = 0;  // bits a second; 0: the encoder's
    Placement titlePlace, coverPlace, logoPlace;
    int pixelScale = 1;  // the module draws at 1/N of size, each pixel N x N
};

// The plan for writing `outputName` (in a batch, a song's own file in the
// folder). Throws Failure naming the option or the output at fault.
RenderPlan planRender(const RenderOptions &options, const std::string &outputName);
