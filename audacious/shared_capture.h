// The sound of the song playing, every sample of it, shared by Audacious's
// two Quivelle plugins: the effect (capture_effect.cpp) writes it on
// Audacious's playback thread as the song is decoded, ahead of what is
// heard; the visualization's dock (quivelle_dock.h) reads it on the main
// thread. (Audacious hands visualizations only a block of the sound every
// 30 ms or so, the one heard then; the analysis needs all of it.)
//
// The effect keeps the sound twice: as it came (`raw`, the latest seconds,
// interleaved at `rate` with `channels`), and as the engine's 48 kHz stereo
// (`feed`), both counted from the song's start or its last seek. The block
// a visualization is handed is the sound as it came, so heardSample() finds
// it in `raw` and gives the moment of the feed it ends at: the moment heard,
// to the sample, without asking Audacious's clock (which the effect, called
// within Audacious's output, cannot). Everything is under `lock`.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "engine/sound_feed.h"
#include "player_audio/resampler.h"

struct SharedCapture {
    // How much of the sound as it came is kept to find blocks in: more than
    // the output buffers ahead of what is heard (half a second by default).
    static constexpr int rawSeconds = 4;
    // How far the feed may run ahead of what is heard and still keep the
    // analysis' history behind it.
    static constexpr int64_t aheadSamples = rawSeconds * AudioTrack::sampleRate;

    std::mutex lock;
    SoundFeed feed;
    Resampler resampler;
    std::vector<float> raw;
    int64_t rawFirst = 0;  // the frame, from the start, of raw's first
    int channels = 0, rate = 0;
    int64_t restarts = 0;  // counts starts and seeks, for the dock to follow

    // After a start or a seek: nothing held, counted from 0.
    void restart();
    // The next frames as they came, into both.
    bool take(const float *interleaved, int frames);
    // The feed's sample at the end of `block` (512 frames of `channels`), or
    // -1 when it is not among the frames kept.
    int64_t heardSample(const float *block, int blockChannels) const;
};

// The message by which the visualization asks the effect for it: its data
// the address of a SharedCapture *, which the effect fills.
constexpr const char *sharedCaptureMessage = "quivelle-shared-capture";
