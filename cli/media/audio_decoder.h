// Decodes any audio file FFmpeg reads, or standard input ("-"), at 48 kHz
// stereo: mono feeds both channels, more channels are downmixed. Throws
// Failure naming the file for a missing, unreadable, empty, corrupt or
// truncated file, or one without an audio stream.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cli/media/ffmpeg_handles.h"
#include "engine/audio_track.h"

// A song decoded as it is needed, so that memory does not grow with its
// length.
class AudioDecoder {
  public:
    // Reading stops with a Failure once `stopRequested` (when given) returns
    // true, even while it waits for a pipe or a FIFO. It is asked from the
    // thread that reads.
    explicit AudioDecoder(const std::filesystem::path &path,
                          std::function<bool()> stopRequested = nullptr);
    ~AudioDecoder();
    AudioDecoder(const AudioDecoder &) = delete;
    AudioDecoder &operator=(const AudioDecoder &) = delete;

    // The file's name, for titles and messages ("standard input" for -).
    const std::string &name() const;
    // The samples the file's header says it holds, or 0 when it does not.
    int64_t declaredSamples() const;
    // The rate the file's audio was recorded at.
    int sampleRate() const;
    // The song's title, artist and album, where the file names them, in
    // UTF-8 (tags of the formats that are Latin-1 converted).
    std::vector<std::pair<std::string, std::string>> tags() const;
    // The picture the file carries as its cover, or null.
    ffmpeg::Frame cover() const;

    // Appends the next stretch of decoded samples to `track`, whose
    // firstSample plus sampleCount() is what was decoded before. Returns
    // false, having appended nothing, at the end of the audio.
    bool decodeMore(AudioTrack *track);

    // Moves decoding to `sample` of the song, for a file that can seek:
    // the next decodeMore() appends the samples from there on (silence where
    // the song's packets begin later). False, with nothing changed, where
    // the input cannot seek (a pipe) or FFmpeg cannot find the place.
    bool seek(int64_t sample);
    // Whether the input can seek at all: a file can, a pipe cannot.
    bool seekable() const;

    // For a soundtrack copied as it is: the audio stream's codec and time
    // base, and each of its packets as it is read, before it is decoded,
    // with its times counted from the first packet's.
    const AVCodecParameters *codecParameters() const;
    AVRational timeBase() const;
    using PacketSink = std::function<void(ffmpeg::Packet packet)>;
    void copyPacketsTo(PacketSink sink);

  private:
    struct Stream;
    std::unique_ptr<Stream> stream_;
};

// The whole file at once.
AudioTrack decodeAudioFile(const std::filesystem::path &path);
