// Drives a loaded module from audio: the host side shared by every front
// end that shows the picture. It analyses the sound at each moment into a
// FrameData record, has the module draw into a surface, and fills the odd
// rows, which the module leaves to the host: black (its scanline look) or,
// with doubleRows, a copy of the drawn row above.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/audio_track.h"
#include "engine/band_analyzer.h"
#include "engine/host_surface.h"
#include "module/core/types.h"

class Visualizer {
  public:
    Visualizer(const ModuleDescriptor *module, bool doubleRows);

    // Calls initialize: the spin starts again from zero.
    void restart();

    // One frame for the sound just before `endSample`, drawn into `surface`.
    void draw(const AudioTrack &track, int64_t endSample, const HostSurface &surface);

    // One frame whose picture is not needed: the spin advances as if drawn.
    void skip(const AudioTrack &track, int64_t endSample);

  private:
    // Fills the odd rows of a surface the module has drawn.
    void fillOddRows(const HostSurface &surface) const;

    const ModuleDescriptor *module_;
    bool doubleRows_;
    BandAnalyzer analyzer_;
    std::unique_ptr<FrameData> frame_;
    uint32_t frameIndex_ = 0;
};
