// Turns the audio around one moment into the module's FrameData: for each
// channel, 256 band levels 0..255 from a Hann-windowed FFT of the most recent
// samples; the record's host bytes carry the frame number and the waveform.
#pragma once

#include <fftw3.h>

#include <cstdint>
#include <memory>

#include "engine/audio_track.h"
#include "module/core/types.h"

class BandAnalyzer {
  public:
    static constexpr int windowSize = 2048;

    BandAnalyzer();
    ~BandAnalyzer();
    BandAnalyzer(const BandAnalyzer &) = delete;
    BandAnalyzer &operator=(const BandAnalyzer &) = delete;

    // Levels of the window of samples that ends just before `endSample`,
    // counted as track.firstSample counts (samples outside the track count
    // as silence).
    void analyze(const AudioTrack &track, int64_t endSample, uint32_t frameIndex, FrameData *frame);

    // One channel's 256 levels from `windowSize` samples.
    void channelLevels(const float *samples, uint8_t *levels);

  private:
    float *input_;
    fftwf_complex *output_;
    fftwf_plan plan_;
    float window_[windowSize];
    float magnitude_[windowSize / 2 + 1];
    int firstBin_[256];
    int lastBin_[256];
};
