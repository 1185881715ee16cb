// Which stretch of a song a render covers, and at which moments its
// pictures are taken. The module runs on its own steady clock from
// startSample (engine/visualizer.h); output frame i is the picture of the
// moment frameSample(i), and its stretch of the soundtrack runs from there
// to the next frame's, the last one to endSample. A still (--at T) is the
// one picture of the moment T, the same at every frame rate.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct RenderTimeline {
    int fps;
    int64_t startSample;  // where the module's clock starts: --start
    int64_t firstSample;  // the first picture's moment: --start, or --at
    int64_t endSample;
    int64_t frames;  // 1 for a still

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
