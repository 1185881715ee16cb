// How sound becomes band levels, the one place this mapping is decided.
//
// Each video frame looks at the last 2048 samples (43 ms at 48 kHz) of each
// channel through a Hann window and a real FFT; a bin's magnitude is taken
// relative to a full-scale sine, in dB (0 dBFS = full scale).
//
// The module warps the picture with entries 0 and 1 and spins it with the
// sum of entries 2..255, a degree per 512 of that sum per channel, so:
//
//   entry 0    20-70 Hz, the kick drum's fundamental  } the loudest bin,
//   entry 1    45-120 Hz, kick body and bass          } -36 dBFS -> 0 .. -3 dBFS -> 255
//   entry 2+k  254 log-spaced bands from 120 Hz to 16 kHz, the loudest bin,
//              -80 dBFS -> 0, 5 dB per step: -30 dBFS is 10, full scale 16
//
// A kick drum at a few dB below full scale drives entries 0 and 1 near 255,
// amplitude 127, a strong warp that relaxes as the drum decays. The high bands stay small numbers:
// typical mastered music, with most bands between -70 and -40 dBFS, sums to 600 to 1500 per
// channel, one to two degrees a frame per channel, 60 to 250 degrees a second at 60 frames a
// second; louder and brighter music fills more bands higher and spins faster, and silence gives all
// zeros and stops the spin.
#include "engine/band_analyzer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <numbers>

namespace {

constexpr double binHz = static_cast<double>(AudioTrack::sampleRate) / BandAnalyzer::windowSize;

int binOf(double hz) {
    return std::clamp(static_cast<int>(std::lround(hz / binHz)), 1, BandAnalyzer::windowSize / 2);
}

uint8_t levelFromDecibels(double decibels, double floor, double decibelsPerStep) {
    const double level = (decibels - floor) / decibelsPerStep;
    return static_cast<uint8_t>(std::clamp(level, 0.0, 255.0));
}

}  // namespace

BandAnalyzer::BandAnalyzer() {
    input_ = fftwf_alloc_real(windowSize);
    output_ = fftwf_alloc_complex(windowSize / 2 + 1);
    if (!input_ || !output_) throw std::bad_alloc();
    plan_ = fftwf_plan_dft_r2c_1d(windowSize, input_, output_, FFTW_ESTIMATE);
    for (int i = 0; i < windowSize; i++)
        window_[i] =
            static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / windowSize));

    firstBin_[0] = binOf(20), lastBin_[0] = binOf(70);
    firstBin_[1] = binOf(45), lastBin_[1] = binOf(120);
    const double ratio = std::pow(16000.0 / 120.0, 1.0 / 254.0);
    for (int k = 2; k < 256; k++) {
        const double low = 120.0 * std::pow(ratio, k - 2);
        firstBin_[k] = binOf(low);
        lastBin_[k] = std::max(firstBin_[k], binOf(low * ratio) - 1);
    }
}

BandAnalyzer::~BandAnalyzer() {
    fftwf_destroy_plan(plan_);
    fftwf_free(output_);
    fftwf_free(input_);
}

void BandAnalyzer::channelLevels(const float *samples, uint8_t *levels) {
    for (int i = 0; i < windowSize; i++)
        input_[i] = samples[i] * window_[i];
    fftwf_execute(plan_);
    // A full-scale sine peaks at windowSize / 4 through a Hann window.
    const float scale = 4.0f / windowSize;
    for (int bin = 0; bin <= windowSize / 2; bin++)
        magnitude_[bin] = std::hypot(output_[bin][0], output_[bin][1]) * scale;
    for (int k = 0; k < 256; k++) {
        const float peak =
            *std::max_element(magnitude_ + firstBin_[k], magnitude_ + lastBin_[k] + 1);
        const double decibels = peak > 0 ? 20.0 * std::log10(peak) : -1000.0;
        levels[k] = k < 2 ? levelFromDecibels(decibels, -36.0, 33.0 / 255.0)
                          : levelFromDecibels(decibels, -80.0, 5.0);
    }
}

void BandAnalyzer::analyze(const AudioTrack &track, int64_t endSample, uint32_t frameIndex,
                           FrameData *frame) {
    float samples[windowSize];
    const std::vector<float> *channels[2] = {&track.left, &track.right};
    // Host bytes: the frame number, then each channel's last 512 samples as
    // unsigned 8-bit values around 128.
    std::memcpy(frame->hostData, &frameIndex, sizeof frameIndex);
    for (int channel = 0; channel < 2; channel++) {
        const std::vector<float> &source = *channels[channel];
        for (int i = 0; i < windowSize; i++) {
            const int64_t at = endSample - windowSize + i - track.firstSample;
            samples[i] = at >= 0 && at < static_cast<int64_t>(source.size()) ? source[at] : 0.0f;
        }
        channelLevels(samples, frame->bandLevels[channel]);
        uint8_t *wave = frame->hostData + 4 + channel * 512;
        for (int i = 0; i < 512; i++)
            wave[i] = static_cast<uint8_t>(
                std::clamp(128.0f + 127.0f * samples[windowSize - 512 + i], 0.0f, 255.0f));
    }
}
