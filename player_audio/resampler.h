// The sound a player hands its plugins, at any rate and channel count, as the
// engine's 48 kHz stereo: FFmpeg's resampler, mono doubled, more channels
// mixed down by their default layout.
//
//   Resampler resampler;
//   resampler.convert(interleaved, frames, rate, channels, &feed)
//       appends the converted frames to `feed`; false when FFmpeg cannot
//       convert from that rate and layout. A new rate or layout starts a
//       new conversion.
#pragma once

#include <vector>

#include "engine/sound_feed.h"

struct SwrContext;

class Resampler {
  public:
    Resampler() = default;
    ~Resampler();
    Resampler(const Resampler &) = delete;
    Resampler &operator=(const Resampler &) = delete;

    bool convert(const float *interleaved, int frames, int rate, int channels, SoundFeed *feed);

  private:
    SwrContext *context_ = nullptr;
    int rate_ = 0, channels_ = 0;
    std::vector<float> out_;
};
