// The sound a front end shows, as its host delivers it: blocks of any
// size, each appended after the last or placed where its timestamp says
// (a gap is filled with silence, a block over what is held already gives
// only what is new), and let go of once further behind the moment the
// analysis reads next than it ever reads back (BandAnalyzer::
// historySamples), so that memory stays the same however long it plays.
// A seek or a new song is restart(). The Visualizer draws from track().
#pragma once

#include <cstdint>

#include "engine/audio_track.h"

class SoundFeed {
  public:
    // How far a block's timestamp may stray from the samples counted
    // before it and still follow on: timestamps rounded to nanoseconds
    // stray by a sample or so, a gap or a jump by far more.
    static constexpr int64_t timestampSlack = AudioTrack::sampleRate / 50;

    // Appends `count` stereo samples, interleaved, after those held.
    void append(const float *interleaved, int64_t count);
    // The same, one array a channel.
    void append(const float *left, const float *right, int64_t count);

    // For a block about to be appended that begins at `sample`: after a
    // gap, silence up to it; returns how many of its first samples lie
    // over what is held already and are to be left out.
    int64_t placeAt(int64_t sample);

    // Lets go of what is held from `sample` on, for a host that delivers
    // again what it delivered there (a player resuming a little earlier).
    void dropFrom(int64_t sample);

    // Silence up to `sample`, where the host left a gap.
    void fillTo(int64_t sample);

    // Holds nothing, and counts from `first` (a seek's target) on.
    void restart(int64_t first = 0);

    // Lets go of what lies more than BandAnalyzer::historySamples before
    // `moment`: the Visualizer's nextMoment().
    void forgetBehind(int64_t moment);

    const AudioTrack &track() const { return track_; }
    // The sample after the last held.
    int64_t end() const { return track_.firstSample + track_.sampleCount(); }

  private:
    AudioTrack track_;
};
