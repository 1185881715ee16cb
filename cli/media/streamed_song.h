// A song played as it is decoded, so that memory stays the same for a song
// of any length and a live stream starts at once: a thread of its own
// decodes ahead of what is heard and lets go of what lies far behind.
// Seeking in a file decodes afresh from the new place; in a stream, which
// cannot seek, it goes only as far as what is held. A decoding failure
// ends the song where it happened and is kept for failure().
#pragma once

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "cli/media/audio_decoder.h"
#include "engine/sound_feed.h"
#include "engine/sound_source.h"

class StreamedSong : public SoundSource {
  public:
    // Opens the song (Failure as AudioDecoder's) and starts decoding it.
    explicit StreamedSong(const std::string &path);
    ~StreamedSong() override;
    StreamedSong(const StreamedSong &) = delete;
    StreamedSong &operator=(const StreamedSong &) = delete;

    // The song's file name, and what it is called: "Artist — Title" where
    // its tags say, otherwise its file name (UTF-8, for a title).
    const std::string &name() const { return name_; }
    const std::string &title() const { return title_; }
    // How many samples it lasts: what its header says until decoding finds
    // its end, then that; 0 while neither is known (a stream).
    int64_t length() const;

    void read(int64_t from, float *interleaved, int count) override;
    int64_t end() const override;
    int64_t seek(int64_t target) override;
    void withSamples(const std::function<void(const AudioTrack &)> &use) override;
    void follow(int64_t heard) override;

    // Why decoding stopped early, or null.
    std::exception_ptr failure() const;

  private:
    void decodeLoop();
    bool wanted() const;  // whether the thread should decode more now

    // Decoded ahead of what is heard, and how far back a stream, which
    // cannot seek, can be sought in what it holds (two presses of the left
    // arrow); the feed keeps the analysis' history behind that.
    static constexpr int64_t ahead = 8 * AudioTrack::sampleRate;
    static constexpr int64_t rewind = 10 * AudioTrack::sampleRate;

    std::string name_;
    std::string title_;
    std::unique_ptr<AudioDecoder> decoder_;  // used by the thread alone, once it runs
    int64_t declared_ = 0;                   // the length the header gives, or 0
    bool seekable_ = false;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    SoundFeed held_;
    int64_t heard_ = 0;       // where reading is
    int64_t seekTo_ = -1;     // a seek the thread is to make
    int64_t generation_ = 0;  // counts seeks, so that a stretch decoded before one is dropped
    bool ended_ = false;
    bool stopping_ = false;
    std::exception_ptr failure_;
    std::thread decoding_;
};
