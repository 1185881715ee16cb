// An output's frames a second, num / den, and the clock its frames keep
// against the sound, the same in every front end that writes frames.
//
// Counted from the start of the sound, frame i shows the moment i / fps, and
// exists once the sound reaches the middle of its period, rounded up: so a
// stretch of sound gives its length times the rate, rounded half away from
// zero, frames, and at least one once there is any sound at all. Which
// frames exist therefore depends on the sound alone, never on how it
// arrives.
#pragma once

#include <cstdint>

#include "engine/audio_track.h"

struct FrameRate {
    int64_t num;
    int64_t den;
    double value() const { return static_cast<double>(num) / den; }

    // The sample, from the start, that frame `frame` shows.
    int64_t frameMoment(int64_t frame) const { return frame * AudioTrack::sampleRate * den / num; }
    // How many samples the sound must have for frame `frame` to exist: when
    // (2i + 1) * rate / (2 fps), rounded up, is reached.
    int64_t samplesNeededFor(int64_t frame) const {
        if (frame == 0) return 1;
        const int64_t twice = 2 * num;
        return ((2 * frame + 1) * AudioTrack::sampleRate * den + twice - 1) / twice;
    }
};
