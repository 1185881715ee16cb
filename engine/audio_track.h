// A piece of audio in memory: two channels of float samples at one rate,
// the form every command works from. Usually the whole song; a live
// recording keeps only its latest stretch, which starts at `firstSample`
// of everything recorded.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

struct AudioTrack {
    static constexpr int sampleRate = 48000;

    std::string name;  // for window titles and messages
    std::vector<float> left;
    std::vector<float> right;
    int64_t firstSample = 0;  // the sample at index 0, counted from the start

    int64_t sampleCount() const { return static_cast<int64_t>(left.size()); }

    // Lets go of the samples before `sample`, a second or more at a time, so
    // that moving what stays is rare.
    void forgetBefore(int64_t sample) {
        const int64_t drop = std::min(sample - firstSample, sampleCount());
        if (drop < sampleRate) return;
        left.erase(left.begin(), left.begin() + drop);
        right.erase(right.begin(), right.begin() + drop);
        firstSample += drop;
    }
};
