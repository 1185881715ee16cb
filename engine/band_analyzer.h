// Turns the sound at each of the module's calls into its FrameData: for
// each channel, 256 band levels 0..255; the record's host bytes carry the
// call's number and the waveform. How the levels follow the music is told
// at the top of band_analyzer.cpp.
//
// The levels follow the music as it goes: the analyzer keeps the loudness
// of the last seconds and each level's recent course, so it is fed the
// calls in order, from reset() on. The same calls give the same levels.
#pragma once

#include <ebur128.h>
#include <kiss_fftr.h>

#include <cstdint>
#include <vector>

#include "engine/audio_track.h"
#include "module/core/types.h"

class BandAnalyzer {
  public:
    static constexpr int windowSize = 2048;
    // How far behind the moment it analyses the analysis reads: the 3 s
    // the loudness is measured over, longer than a transform's window.
    // What lies further behind the next moment to be analysed may go.
    static constexpr int64_t historySamples = 3 * AudioTrack::sampleRate;
    static_assert(historySamples >= windowSize);

    BandAnalyzer();
    ~BandAnalyzer();
    BandAnalyzer(const BandAnalyzer &) = delete;
    BandAnalyzer &operator=(const BandAnalyzer &) = delete;

    // Forgets the music heard so far, as at the start of a song.
    void reset();

    // The levels of the moment `endSample`, counted as track.firstSample
    // counts (samples outside the track count as silence).
    void analyze(const AudioTrack &track, int64_t endSample, uint32_t frameIndex, FrameData *frame);

  private:
    // What each channel's levels carry over from one call to the next.
    struct ChannelCourse {
        double warp[2];    // entries 0 and 1, smoothed
        double spin;       // degrees a call, smoothed
        double spinCarry;  // the fraction of a degree not yet turned
    };

    void restartLoudness();
    void followLoudness(const AudioTrack &track, int64_t endSample);
    void channelLevels(const float *samples, ChannelCourse *course, uint8_t *levels);

    std::vector<char> transformSetup_;  // kiss_fftr's plan and twiddles
    kiss_fftr_cfg transform_;
    float input_[windowSize];
    kiss_fft_cpx output_[windowSize / 2 + 1];
    ebur128_state *loudness_ = nullptr;
    int64_t heardUntil_ = 0;     // the sample up to which loudness_ has heard
    int64_t measuredBlock_ = 0;  // the tenth of a second reference_ was measured in
    int64_t measuredAt_ = 0;     // the sample it was measured at
    int64_t tenthsInRow_ = 0;    // measurements a tenth of a second apart, up to it
    double tenthEnergy_[30];     // their last 30 tenths' energies, by tenthsInRow_ % 30
    double reference_ = 0;       // the music's loudness now, in LUFS
    ChannelCourse courses_[2];
    std::vector<float> interleaved_;  // the samples the meter is fed, both channels
    float window_[windowSize];
    float magnitude_[windowSize / 2 + 1];
    int firstBin_[256];
    int lastBin_[256];
};
