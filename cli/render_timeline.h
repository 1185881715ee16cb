// Which stretch of a song a render covers, and at which moments its
// pictures are taken. The module runs on its own steady clock from
// startSample (engine/visualizer.h); output frame i is the picture of the
// moment frameSample(i), and its stretch of the soundtrack runs from there
// to the next frame's, the last one to the end. A still (--at T) is the one
// picture of the moment T, the same at every frame rate.
//
// The song is decoded as the render goes, so its length is found only at
// its end: frame i exists when the song reaches sampleNeededFor(i), which
// gives, for the whole length, the stretch in seconds times the rate,
// rounded, and at least one frame.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cli/options.h"

struct RenderTimes {
    FrameRate fps{60, 1};
    double start = 0;
    std::optional<double> duration;
    std::optional<double> at;
};

struct RenderTimeline {
    FrameRate fps;
    int64_t startSample;  // where the module's clock starts: --start
    int64_t firstMoment;  // the first picture's moment: --start, or --at
    int64_t limitSample;  // --start + --duration, or INT64_MAX
    bool still;           // --at: one picture

    int64_t frameSample(int64_t frame) const;

    // For a still: the frame of the video from --start that shows its
    // moment (the last whose moment is not after it).
    int64_t stillFrame() const;

    // How long the song must be for frame `frame` to be rendered; INT64_MAX
    // when --duration ends the render before it.
    int64_t sampleNeededFor(int64_t frame) const;

    // Where the render's soundtrack ends, for a song `songSamples` long.
    int64_t endSample(int64_t songSamples) const;
};

// Throws Failure for a negative --start, a --duration that is not
// positive, or --at before --start.
RenderTimeline planTimeline(const RenderTimes &times);
