// How sound becomes band levels, the one place this mapping is decided.
//
// The module warps the picture with entries 0 and 1 of each channel (the
// amplitude is their sum >> 2) and spins it with the sum of entries 2..255,
// a degree per 512 of that sum per channel. Everything here serves those two
// motions, so that any music moves the picture, loud or quiet, bass-heavy
// or bright, and silence stops it.
//
// Each call looks at the last 2048 samples (43 ms) of each channel through a
// Hann window and a real FFT (KISS FFT, built as every build builds it, so
// that all compute the same levels); a bin's magnitude is taken relative to
// a full-scale sine, in dB. Levels are measured against the music's own
// loudness: the EBU R 128 short-term loudness of the last 3 seconds
// (libebur128), or, where music starts after silence, its momentary
// loudness (0.4 s) less 6 dB. So music mastered 30 dB quieter moves the
// picture just as much, and the first beat after a pause hits hard.
//
//   entry 0    20-70 Hz, the kick drum's fundamental   } the loudest bin, from
//   entry 1    45-120 Hz, kick body and bass           } 12 dB below the loudness
//                                                        (0) to 6 dB above (255)
//   spin       the power from 120 Hz to 16 kHz: from 12 dB below the loudness
//              up, a degree a call for every 6 dB, at most 6 a channel
//   entry 2+k  254 log-spaced bands from 120 Hz to 16 kHz share that spin,
//              each a part weighted by its loudest bin, so that the levels
//              still show the shape of the spectrum
//
// So a pure tone or treble alone spins the picture as a full mix does
// (about two degrees a call a channel), and a kick warps it at once. Each
// target is then followed with a fast attack and a slower release (for the
// warp a third of the way each call, so a kick lands within 50 ms, and a
// release of about 0.17 s; for the spin half and 0.2 s), so that the warp
// pulses with the beat instead of snapping: on the demo's beat no call
// moves the warp by more than 44 of its 127, where 73 did before. Fractions of a degree
// are carried from call to call, so slow spins turn evenly. A channel whose
// loudest bin lies below -80 dBFS is silent: its targets are 0, and once its
// levels have died away they are all 0 and the picture stands still.
//
// Measured on generated signals (level_motion_test.cpp) and a real song, as
// the mean absolute difference of consecutive pictures at 60 calls a second:
// a beat 9.8 at any level from 0 to -30 dB, hi-hats alone 5.4, a -6 dBFS
// tone at 440 Hz to 5 kHz 8.6 to 10.9, silence 0.
#include "engine/band_analyzer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <numbers>

namespace {

constexpr double binHz = static_cast<double>(AudioTrack::sampleRate) / BandAnalyzer::windowSize;
constexpr double silenceDbfs = -80;
constexpr double quietestReference = -70;  // LUFS: before any music, or after long silence
constexpr int64_t loudnessWindow = BandAnalyzer::historySamples;
constexpr int64_t measureEvery = AudioTrack::sampleRate / 10;
constexpr int64_t shortTermTenths = 30, momentaryTenths = 4;  // of measureEvery
constexpr double momentaryMargin = 6;  // dB by which a beat may top the 3 s loudness

// Targets move towards their new value by these parts each call.
constexpr double warpAttack = 0.35, warpRelease = 0.1;
constexpr double spinAttack = 0.5, spinRelease = 0.08;

int binOf(double hz) {
    return std::clamp(static_cast<int>(std::lround(hz / binHz)), 1, BandAnalyzer::windowSize / 2);
}

double decibels(double magnitude) {
    return magnitude > 0 ? 20.0 * std::log10(magnitude) : -1000.0;
}

double follow(double current, double target, double attack, double release) {
    return current + (target - current) * (target > current ? attack : release);
}

double loudnessOr(int status, double loudness) {
    return status == EBUR128_SUCCESS && std::isfinite(loudness) ? loudness : quietestReference;
}

}  // namespace

BandAnalyzer::BandAnalyzer() {
    size_t setupSize = 0;
    kiss_fftr_alloc(windowSize, 0, nullptr, &setupSize);
    transformSetup_.resize(setupSize);
    transform_ = kiss_fftr_alloc(windowSize, 0, transformSetup_.data(), &setupSize);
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
    reset();
}

BandAnalyzer::~BandAnalyzer() {
    ebur128_destroy(&loudness_);  // set by every constructor
}

void BandAnalyzer::reset() {
    restartLoudness();
    reference_ = quietestReference;
    std::memset(courses_, 0, sizeof courses_);
}

void BandAnalyzer::restartLoudness() {
    if (loudness_) ebur128_destroy(&loudness_);
    loudness_ = ebur128_init(2, AudioTrack::sampleRate, EBUR128_MODE_S);
    if (!loudness_) throw std::bad_alloc();
    heardUntil_ = INT64_MIN;
    measuredBlock_ = INT64_MIN;
    measuredAt_ = INT64_MIN;
    tenthsInRow_ = 0;
}

// A sample as the analysis takes it. Float files can hold NaN, infinities
// and absurd values: those are silence, or at most 64 times full scale (36
// dB over, far past any real recording), so that no level is ever NaN.
static float heard(float sample) {
    return std::isnan(sample) ? 0.0f : std::clamp(sample, -64.0f, 64.0f);
}

static double loudnessOfEnergy(double energy) {
    return energy > 0 ? 10 * std::log10(energy) - 0.691 : -HUGE_VAL;
}

// Feeds the loudness meter what it has not heard yet, at most its window;
// going backwards (a seek) starts it afresh from there.
void BandAnalyzer::followLoudness(const AudioTrack &track, int64_t endSample) {
    if (endSample < heardUntil_) restartLoudness();
    const int64_t from = std::max(heardUntil_, endSample - loudnessWindow);
    interleaved_.clear();  // keeps its room from call to call
    for (int64_t at = from; at < endSample; at++) {
        const int64_t i = at - track.firstSample;
        const bool inside = i >= 0 && i < track.sampleCount();
        interleaved_.push_back(inside ? heard(track.left[static_cast<size_t>(i)]) : 0.0f);
        interleaved_.push_back(inside ? heard(track.right[static_cast<size_t>(i)]) : 0.0f);
    }
    if (!interleaved_.empty())
        ebur128_add_frames_float(loudness_, interleaved_.data(), interleaved_.size() / 2);
    heardUntil_ = endSample;
    // The loudness is measured once in each tenth of a second of the song.
    const int64_t block = endSample / measureEvery;
    if (block == measuredBlock_) return;
    measuredBlock_ = block;
    // Asked for its 3 s, the meter sums all 144,000 of their samples. On
    // the module's clock the measurements fall a tenth of a second apart,
    // so each new tenth is asked for alone (4,800 samples) and the 3 s are
    // the sum of the last 30 of them: the same samples, summed in another
    // order. Until 30 such tenths follow one another, after a start, a
    // seek or a clock that does not divide, the meter sums the 3 s itself.
    const bool tenthApart = measuredAt_ != INT64_MIN && endSample - measuredAt_ == measureEvery;
    measuredAt_ = endSample;
    double tenth = 0;
    tenthsInRow_ = tenthApart && ebur128_loudness_window(loudness_, 100, &tenth) == EBUR128_SUCCESS
                       ? tenthsInRow_ + 1
                       : 0;
    tenthEnergy_[tenthsInRow_ % shortTermTenths] =
        std::isfinite(tenth) ? std::pow(10.0, (tenth + 0.691) / 10) : 0.0;
    // Music that starts after silence is measured against its own first
    // moments (the momentary loudness, 0.4 s) until the 3 seconds are its own.
    double shortTerm = 0, momentary = 0;
    int shortStatus = EBUR128_SUCCESS, momentaryStatus = EBUR128_SUCCESS;
    if (tenthsInRow_ >= shortTermTenths) {
        double shortTermEnergy = 0, momentaryEnergy = 0;
        for (int64_t k = 0; k < shortTermTenths; k++) {
            const double energy = tenthEnergy_[(tenthsInRow_ - k) % shortTermTenths];
            shortTermEnergy += energy;
            if (k < momentaryTenths) momentaryEnergy += energy;
        }
        shortTerm = loudnessOfEnergy(shortTermEnergy / shortTermTenths);
        momentary = loudnessOfEnergy(momentaryEnergy / momentaryTenths);
    } else {
        shortStatus = ebur128_loudness_shortterm(loudness_, &shortTerm);
        momentaryStatus = ebur128_loudness_momentary(loudness_, &momentary);
    }
    reference_ =
        std::max({loudnessOr(shortStatus, shortTerm),
                  loudnessOr(momentaryStatus, momentary) - momentaryMargin, quietestReference});
}

void BandAnalyzer::channelLevels(const float *samples, ChannelCourse *course, uint8_t *levels) {
    for (int i = 0; i < windowSize; i++)
        input_[i] = samples[i] * window_[i];
    kiss_fftr(transform_, input_, output_);
    // A full-scale sine peaks at windowSize / 4 through a Hann window.
    const float scale = 4.0f / windowSize;
    for (int bin = 0; bin <= windowSize / 2; bin++)
        magnitude_[bin] = std::hypot(output_[bin].r, output_[bin].i) * scale;

    double bandDb[256];
    for (int k = 0; k < 256; k++)
        bandDb[k] =
            decibels(*std::max_element(magnitude_ + firstBin_[k], magnitude_ + lastBin_[k] + 1));
    const double loudest = *std::max_element(bandDb, bandDb + 256);
    const bool silent = loudest < silenceDbfs;

    for (int k = 0; k < 2; k++) {
        const double target =
            silent ? 0 : std::clamp((bandDb[k] - reference_ + 12) * 255 / 18, 0.0, 255.0);
        course->warp[k] = follow(course->warp[k], target, warpAttack, warpRelease);
        levels[k] = static_cast<uint8_t>(std::lround(course->warp[k]));
    }

    double power = 0;
    for (int bin = firstBin_[2]; bin <= lastBin_[255]; bin++)
        power += static_cast<double>(magnitude_[bin]) * magnitude_[bin];
    const double highDb = power > 0 ? 10 * std::log10(power) : -1000.0;
    const double spinTarget = silent ? 0 : std::clamp((highDb - reference_ + 12) / 6, 0.0, 6.0);
    course->spin = follow(course->spin, spinTarget, spinAttack, spinRelease);

    // Whole degrees this call, the fraction carried on; the sum lands in
    // the middle of its step, so that rounding the shares cannot cross it.
    std::fill(levels + 2, levels + 256, 0);
    if (course->spin < 0.01) {
        course->spinCarry = 0;
        return;
    }
    course->spinCarry += course->spin;
    const double degrees = std::floor(course->spinCarry);
    course->spinCarry -= degrees;
    const double total = 512 * degrees + 256;
    double weight[256], weights = 0;
    for (int k = 2; k < 256; k++) {
        weight[k] = 0.25 + std::clamp((bandDb[k] - reference_ + 60) / 60, 0.0, 1.0);
        weights += weight[k];
    }
    for (int k = 2; k < 256; k++)
        levels[k] = static_cast<uint8_t>(std::lround(total * weight[k] / weights));
}

void BandAnalyzer::analyze(const AudioTrack &track, int64_t endSample, uint32_t frameIndex,
                           FrameData *frame) {
    followLoudness(track, endSample);
    float samples[windowSize];
    const std::vector<float> *channels[2] = {&track.left, &track.right};
    // Host bytes: the call's number, then each channel's last 512 samples as
    // unsigned 8-bit values around 128.
    std::memcpy(frame->hostData, &frameIndex, sizeof frameIndex);
    for (int channel = 0; channel < 2; channel++) {
        const std::vector<float> &source = *channels[channel];
        for (int i = 0; i < windowSize; i++) {
            const int64_t at = endSample - windowSize + i - track.firstSample;
            samples[i] =
                at >= 0 && at < static_cast<int64_t>(source.size()) ? heard(source[at]) : 0.0f;
        }
        channelLevels(samples, &courses_[channel], frame->bandLevels[channel]);
        uint8_t *wave = frame->hostData + 4 + channel * 512;
        for (int i = 0; i < 512; i++)
            wave[i] = static_cast<uint8_t>(
                std::clamp(128.0f + 127.0f * samples[windowSize - 512 + i], 0.0f, 255.0f));
    }
}
