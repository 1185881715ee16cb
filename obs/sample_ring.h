// A ring of stereo samples from OBS's audio thread to its graphics thread:
// one writer, one reader, no lock, so that the audio thread never waits.
//
// The writer adds what it captured with write(); when the reader has fallen
// more than the ring's length behind, what does not fit is dropped, and
// counted, rather than overwriting what the reader has not taken. The
// reader takes everything written so far with readInto().
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

class SampleRing {
  public:
    // `frames`, a power of two, stereo frames the ring can hold.
    explicit SampleRing(size_t frames) : left_(frames), right_(frames), mask_(frames - 1) {}

    // Audio thread: adds `count` frames; returns how many fitted.
    size_t write(const float *left, const float *right, size_t count) {
        const uint64_t head = head_.load(std::memory_order_relaxed);
        const uint64_t tail = tail_.load(std::memory_order_acquire);
        const size_t room = left_.size() - static_cast<size_t>(head - tail);
        const size_t fitting = std::min(count, room);
        for (size_t i = 0; i < fitting; i++) {
            left_[(head + i) & mask_] = left[i];
            right_[(head + i) & mask_] = right[i];
        }
        head_.store(head + fitting, std::memory_order_release);
        if (fitting < count) dropped_.fetch_add(count - fitting, std::memory_order_relaxed);
        return fitting;
    }

    // Graphics thread: appends every frame written so far to the two
    // channels; returns how many.
    size_t readInto(std::vector<float> *left, std::vector<float> *right) {
        const uint64_t tail = tail_.load(std::memory_order_relaxed);
        const uint64_t head = head_.load(std::memory_order_acquire);
        for (uint64_t at = tail; at != head; at++) {
            left->push_back(left_[at & mask_]);
            right->push_back(right_[at & mask_]);
        }
        tail_.store(head, std::memory_order_release);
        return static_cast<size_t>(head - tail);
    }

    // Frames dropped so far because the reader was too far behind.
    uint64_t dropped() const { return dropped_.load(std::memory_order_relaxed); }

  private:
    std::vector<float> left_, right_;
    size_t mask_;
    std::atomic<uint64_t> head_{0};  // frames written, ever
    std::atomic<uint64_t> tail_{0};  // frames read, ever
    std::atomic<uint64_t> dropped_{0};
};
