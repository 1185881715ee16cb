// Which stretch of a song a render covers, and which of its frames are
// drawn. Frame i shows the sound up to frameSample(i); its stretch of the
// soundtrack runs from there to the next frame's, the last one to
// endSample. With --at only the one frame shown at that moment is drawn:
// the frames before it are run without a picture, so that the spin has
// gathered exactly what the video shows there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct RenderTimeline {
    int fps;
    int64_t startSample;
    int64_t endSample;
    int64_t frames;      // frames to run, drawn or not
    int64_t firstDrawn;  // 0, or with --at the one frame drawn (the last)

    int64_t frameSample(int64_t frame) const;
};

struct RenderTimes {
    int fps = 60;
    double start = 0;
    std::optional<double> duration;
    std::optional<double> at;
};

// For a track of `sampleCount` samples, named `trackName` in messages.
// Throws Failure when --start lies at or beyond the end, or --at outside
// the rendered song (before --start or after the end).
RenderTimeline planTimeline(const RenderTimes &times, int64_t sampleCount,
                            const std::string &trackName);
