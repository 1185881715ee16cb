// A whole piece of audio in memory: two channels of float samples at one
// rate, the form every command works from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct AudioTrack {
    static constexpr int sampleRate = 48000;

    std::string name;  // for window titles and messages
    std::vector<float> left;
    std::vector<float> right;

    int64_t sampleCount() const { return static_cast<int64_t>(left.size()); }
    double duration() const { return static_cast<double>(left.size()) / sampleRate; }
};
