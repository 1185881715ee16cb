// The sound a player plays and shows: read by position, from whichever
// thread plays it, while another shows it.
//
//   read(from, out, count)  writes `count` stereo samples from `from` on,
//                           interleaved, silence where there are none (yet)
//   end()                   the sample after the last, once known; until
//                           then INT64_MAX
//   seek(target)            where playing can go on from when asked for
//                           `target`: the target itself, or the nearest
//                           sample that can be played
//   withSamples(use)        calls use() with the samples held, which stay
//                           put during the call (the Visualizer reads them)
//   follow(heard)           tells where the listener is, so that a source
//                           decoded as it goes keeps what is needed from there
//
// HeldSound is a track held whole, such as the built-in demo.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>

#include "engine/audio_track.h"

class SoundSource {
  public:
    virtual ~SoundSource() = default;
    virtual void read(int64_t from, float *interleaved, int count) = 0;
    virtual int64_t end() const = 0;
    virtual int64_t seek(int64_t target) = 0;
    virtual void withSamples(const std::function<void(const AudioTrack &)> &use) = 0;
    virtual void follow(int64_t) {}
};

// Copies what `track` holds of [from, from + count) into `interleaved`, the
// rest silence.
inline void copyInterleaved(const AudioTrack &track, int64_t from, float *interleaved, int count) {
    for (int i = 0; i < count; i++) {
        const int64_t at = from + i - track.firstSample;
        const bool held = at >= 0 && at < track.sampleCount();
        interleaved[2 * i] = held ? track.left[static_cast<size_t>(at)] : 0.0f;
        interleaved[2 * i + 1] = held ? track.right[static_cast<size_t>(at)] : 0.0f;
    }
}

class HeldSound : public SoundSource {
  public:
    explicit HeldSound(AudioTrack track) : track_(std::move(track)) {}
    void read(int64_t from, float *interleaved, int count) override {
        copyInterleaved(track_, from, interleaved, count);
    }
    int64_t end() const override { return track_.firstSample + track_.sampleCount(); }
    int64_t seek(int64_t target) override { return std::clamp<int64_t>(target, 0, end()); }
    void withSamples(const std::function<void(const AudioTrack &)> &use) override { use(track_); }

  private:
    const AudioTrack track_;
};
