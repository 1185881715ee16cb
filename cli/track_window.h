// The stretch of a song a render works on: decoded as the render reaches
// it into the engine's SoundFeed, which lets go of it once further behind
// the moment the analysis reads next than it ever reads back, so that
// memory stays the same for a song of any length.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/audio_track.h"
#include "engine/sound_feed.h"

class TrackWindow {
  public:
    // Appends the song's next samples to the track; false at its end.
    using Source = std::function<bool(AudioTrack *)>;

    TrackWindow(std::string name, Source source);

    const std::string &name() const { return name_; }
    // The samples held, track().firstSample onwards.
    const AudioTrack &track() const { return feed_.track(); }

    // Decodes until every sample before `sample` is held, or the song ends,
    // and lets go of what the analysis no longer needs. Returns whether the
    // song is that long.
    bool reach(int64_t sample);

    // The analysis reads next from `moment` (the Visualizer's
    // nextMoment()): what lies far enough behind it may go.
    void readFrom(int64_t moment) { readFrom_ = moment; }

    // Whether reach() found the end, and the samples decoded so far: the
    // song's length once it ended.
    bool ended() const { return ended_; }
    int64_t songSamples() const { return feed_.end(); }

  private:
    std::string name_;
    SoundFeed feed_;
    AudioTrack stretch_;            // what the source decoded last, on its way to the feed
    int64_t readFrom_ = INT64_MAX;  // until told: the latest moment reached
    Source source_;
    bool ended_ = false;
};
