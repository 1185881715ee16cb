/*
 * Places a render on the song's line of samples. planTimeline turns seconds into sample numbers
 * once, and the RenderTimeline methods work from those to place frames and to tell how much song
 * each needs. INT64_MAX stands for "no limit" or "never", so ordinary comparisons need no special
 * case.
 */
#include "cli/render_timeline.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "cli/usage_failure.h"
#include "engine/audio_track.h"
#include "engine/failure.h"

constexpr int64_t rate = AudioTrack::sampleRate;

int64_t RenderTimeline::frameSample(int64_t frame) const {
    return firstMoment + fps.frameMoment(frame);
}

int64_t RenderTimeline::stillFrame() const {
    const int64_t since = firstMoment - startSample;
    // A floating-point first guess, which the loops settle against frameMoment. At 60 fps, 72000
    // samples give frame 90.
    auto frame = static_cast<int64_t>(static_cast<double>(since) * fps.num / fps.den / rate);
    while (frame > 0 && fps.frameMoment(frame) > since)
        frame--;
    while (fps.frameMoment(frame + 1) <= since)
        frame++;
    return frame;
}

int64_t RenderTimeline::sampleNeededFor(int64_t frame) const {
    if (still) return frame == 0 ? firstMoment : INT64_MAX;
    const int64_t needed = startSample + fps.samplesNeededFor(frame);
    // Frame 0 ignores the limit, so even the shortest --duration yields a picture.
    return frame == 0 || needed <= limitSample ? needed : INT64_MAX;
}

int64_t RenderTimeline::endSample(int64_t songSamples) const {
    return std::min(songSamples, limitSample);
}

// A moment in samples. Times far past any song (a million years) all mean
// "beyond its end", and sums of them cannot overflow.
constexpr int64_t beyondAnySong = INT64_MAX / 4;

int64_t samplesAt(double seconds) {
    const double samples = seconds * rate;
    // Compared before rounding, because llround has no defined result for values beyond its type.
    return samples < static_cast<double>(beyondAnySong) ? std::llround(samples) : beyondAnySong;
}

RenderTimeline planTimeline(const RenderTimes &times) {
    // Negated comparisons also refuse NaN, which `times.start < 0` would let through.
    if (!(times.start >= 0)) throw UsageFailure("--start must not be negative");
    if (times.duration && !(*times.duration > 0)) throw UsageFailure("--duration must be positive");
    const int64_t startSample = samplesAt(times.start);
    RenderTimeline timeline{times.fps, startSample, startSample, INT64_MAX, false};
    // A --duration past the end of any song renders to its end.
    if (times.duration && samplesAt(*times.duration) < beyondAnySong)
        timeline.limitSample = startSample + samplesAt(*times.duration);
    if (times.at) {
        if (*times.at < times.start)
            throw UsageFailure("--at " + secondsText(*times.at) + " is before --start " +
                               secondsText(times.start));
        // Only firstMoment moves to --at; startSample stays at --start, and stillFrame counts from
        // there.
        timeline.still = true;
        timeline.firstMoment = samplesAt(*times.at);
    }
    return timeline;
}
