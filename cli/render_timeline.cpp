#include "cli/render_timeline.h"

#include <algorithm>
#include <cmath>

#include "engine/audio_track.h"
#include "engine/failure.h"

int64_t RenderTimeline::frameSample(int64_t frame) const {
    return firstSample + frame * AudioTrack::sampleRate / fps;
}

RenderTimeline planTimeline(const RenderTimes &times, int64_t sampleCount,
                            const std::string &trackName) {
    const double seconds = static_cast<double>(sampleCount) / AudioTrack::sampleRate;
    if (times.start >= seconds)
        throw Failure("--start " + std::to_string(times.start) + " is beyond the end of " +
                      trackName);
    const int64_t startSample = std::llround(times.start * AudioTrack::sampleRate);
    RenderTimeline timeline{times.fps, startSample, startSample, sampleCount, 1};
    if (times.duration)
        timeline.endSample =
            std::min<int64_t>(timeline.endSample,
                              startSample + std::llround(*times.duration * AudioTrack::sampleRate));
    if (times.at) {
        if (*times.at < times.start || *times.at > seconds)
            throw Failure("--at " + std::to_string(*times.at) + " is outside " + trackName +
                          " (0 to " + std::to_string(seconds) + " s, from --start)");
        timeline.firstSample = std::llround(*times.at * AudioTrack::sampleRate);
        return timeline;
    }
    timeline.frames =
        std::max<int64_t>(1, std::llround(static_cast<double>(timeline.endSample - startSample) *
                                          times.fps / AudioTrack::sampleRate));
    return timeline;
}
