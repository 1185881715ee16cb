#include "cli/render_timeline.h"

#include <algorithm>
#include <cmath>

#include "engine/audio_track.h"
#include "engine/failure.h"

int64_t RenderTimeline::frameSample(int64_t frame) const {
    return startSample + frame * AudioTrack::sampleRate / fps;
}

RenderTimeline planTimeline(const RenderTimes &times, int64_t sampleCount,
                            const std::string &trackName) {
    const double seconds = static_cast<double>(sampleCount) / AudioTrack::sampleRate;
    if (times.start >= seconds)
        throw Failure("--start " + std::to_string(times.start) + " is beyond the end of " +
                      trackName);
    RenderTimeline timeline{times.fps, std::llround(times.start * AudioTrack::sampleRate),
                            sampleCount, 0, 0};
    if (times.duration)
        timeline.endSample = std::min<int64_t>(
            timeline.endSample,
            timeline.startSample + std::llround(*times.duration * AudioTrack::sampleRate));
    timeline.frames = std::max<int64_t>(
        1, std::llround(static_cast<double>(timeline.endSample - timeline.startSample) * times.fps /
                        AudioTrack::sampleRate));
    if (times.at) {
        if (*times.at < times.start || *times.at > seconds)
            throw Failure("--at " + std::to_string(*times.at) + " is outside " + trackName +
                          " (0 to " + std::to_string(seconds) + " s, from --start)");
        // The picture shown at T; at the very end, the video's last one.
        timeline.firstDrawn = std::min<int64_t>(
            timeline.frames - 1,
            static_cast<int64_t>(std::floor((*times.at - times.start) * times.fps + 1e-9)));
        timeline.frames = timeline.firstDrawn + 1;
    }
    return timeline;
}
