#include "cli/media/audio_decoder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>
#include <system_error>
#include <vector>

#include "cli/media/confined_input.h"
#include "cli/media/ffmpeg_handles.h"
#include "cli/media/ffmpeg_log.h"
#include "cli/media/flac_picture.h"
#include "cli/media/picture_file.h"
#include "cli/terminal_text.h"
#include "cli/utf8.h"
#include "engine/failure.h"
#include "engine/file_check.h"

namespace {

bool isStandardInput(const std::filesystem::path &path) {
    return path == "-";
}

// An error a decoder reports for one packet is skipped, as FFmpeg's own
// command line does (joined files carry a header in the middle, recordings
// a damaged stretch, a stream a feature the decoder lacks for a while).
// Only exhausted memory, or an error on every packet from the start, ends
// the decoding.
constexpr int64_t failuresBeforeGivingUp = 32;

}  // namespace

struct AudioDecoder::Stream {
    Stream(const std::filesystem::path &path, std::function<bool()> stop)
        : name(isStandardInput(path) ? "standard input" : path.string()),
          standardInput(isStandardInput(path)),
          stopRequested(std::move(stop)) {
        if (!packet || !frame) throw std::bad_alloc();
        const AVIOInterruptCB interrupt{askedToStop, this};
        // "file:" keeps FFmpeg from reading a name such as "pipe:0" or
        // "http://..." as a protocol: the input is always the file named,
        // or standard input for -. It is opened here, so that the demuxer
        // is handed it and opens nothing itself.
        const std::string url = isStandardInput(path) ? "pipe:0" : "file:" + name;
        AVIOContext *file = nullptr;
        int error = avio_open2(&file, url.c_str(), AVIO_FLAG_READ, &interrupt, nullptr);
        // Not through fail(): no demuxer has been asked for other files yet.
        if (error < 0) {
            throwIfStopped(error);
            throw Failure(name + ": cannot be opened (" + ffmpeg::errorText(error) + ")");
        }
        io.reset(file);
        error = openConfinedInput(io.get(), isStandardInput(path) ? "-" : name, interrupt, &input);
        if (error < 0) failReading("not an audio file FFmpeg can read", error);
        error = avformat_find_stream_info(input.get(), nullptr);
        if (error < 0) fail("cannot read its streams (" + ffmpeg::errorText(error) + ")");
        refuseNestedSources();

        const AVCodec *codec = nullptr;
        streamIndex = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
        if (streamIndex == AVERROR_STREAM_NOT_FOUND) fail("has no audio stream");
        if (streamIndex < 0 || !codec) fail("has no audio stream FFmpeg can decode");
        decoder.reset(avcodec_alloc_context3(codec));
        if (!decoder) throw std::bad_alloc();
        error = avcodec_parameters_to_context(decoder.get(), input->streams[streamIndex]->codecpar);
        if (error >= 0) error = avcodec_open2(decoder.get(), codec, nullptr);
        if (error < 0)
            fail("cannot open its " + std::string(codec->name) + " decoder (" +
                 ffmpeg::errorText(error) + ")");
    }

    ~Stream() { av_channel_layout_uninit(&resampledLayout); }

    static int askedToStop(void *stream) {
        const auto &stop = static_cast<const Stream *>(stream)->stopRequested;
        return stop && stop();
    }

    // A read that stopped because it was asked to says so, not that the
    // file is bad.
    void throwIfStopped(int error) const {
        if (askedToStop(const_cast<Stream *>(this)) || error == AVERROR_EXIT)
            throw Failure("interrupted; nothing was written");
    }

    [[noreturn]] void failReading(const std::string &what, int error) const {
        throwIfStopped(error);
        fail(what + " (" + ffmpeg::errorText(error) + ")");
    }

    [[noreturn]] void fail(const std::string &reason) const {
        refuseNestedSources();
        throw Failure(name + ": " + reason);
    }

    // Whatever else went wrong, a song that asked for another file or
    // address is refused as what it is.
    void refuseNestedSources() const { ::refuseNestedSources(name, "a song"); }

    // Mono stays mono here and is copied to both channels afterwards; any
    // other layout is mixed down to stereo.
    void openResampler(const AVFrame *frame) {
        // Rates outside those of real recordings: far above, the resampler
        // would build a filter for hours (768 kHz is the highest in use);
        // far below, a few bytes of file would become gigabytes at 48 kHz.
        if (frame->sample_rate < 1000 || frame->sample_rate > 768000)
            fail("has an unusable sample rate of " + std::to_string(frame->sample_rate) + " Hz");
        AVChannelLayout inLayout{};
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&inLayout, frame->ch_layout.nb_channels);
        else
            av_channel_layout_copy(&inLayout, &frame->ch_layout);
        av_channel_layout_uninit(&resampledLayout);
        av_channel_layout_copy(&resampledLayout, &frame->ch_layout);
        resampledRate = frame->sample_rate;
        resampledFormat = frame->format;
        segmentInput = segmentOutput = 0;
        mono = inLayout.nb_channels == 1;
        AVChannelLayout outLayout{};
        av_channel_layout_default(&outLayout, mono ? 1 : 2);
        SwrContext *context = nullptr;
        int error = swr_alloc_set_opts2(
            &context, &outLayout, AV_SAMPLE_FMT_FLTP, AudioTrack::sampleRate, &inLayout,
            static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
        // Channels without names (9, 12 or 32 of them, say) cannot be mixed
        // down by their positions: each output channel is their average.
        const int channels = inLayout.nb_channels;
        if (error >= 0 && inLayout.order == AV_CHANNEL_ORDER_UNSPEC && channels > 2) {
            const std::vector<double> average(static_cast<size_t>(channels) * 2, 1.0 / channels);
            error = swr_set_matrix(context, average.data(), channels);
        }
        av_channel_layout_uninit(&inLayout);
        if (error >= 0) error = swr_init(context);
        resampler.reset(context);
        if (error < 0) fail("cannot convert its audio (" + ffmpeg::errorText(error) + ")");
    }

    // Whether a frame's channels, rate or sample format differ from those
    // the resampler was set up for: streams may change them midway (joined
    // files, chained Ogg, broadcasts switching between 5.1 and stereo).
    bool changesFormat(const AVFrame *frame) const {
        return frame->sample_rate != resampledRate || frame->format != resampledFormat ||
               av_channel_layout_compare(&frame->ch_layout, &resampledLayout) != 0;
    }

    // Converts one decoded frame onto the end of `track`, or flushes the
    // resampler when frame is null. At a change of format, what the old
    // resampler still holds comes first.
    void convert(const AVFrame *frame, AudioTrack *track) {
        if (resampler && frame && changesFormat(frame)) {
            convert(nullptr, track);
            resampler.reset();
        }
        if (!resampler) {
            if (!frame) return;
            openResampler(frame);
        }
        const int inputSamples = frame ? frame->nb_samples : 0;
        // The resampler keeps back the last samples, up to half its filter,
        // and a flush gives nothing of a stretch shorter than that (a file of
        // a few dozen samples at 44.1 kHz). Silence after the end pushes them
        // out; what it adds beyond the stretch's length is cut off below.
        if (!frame && swr_inject_silence(resampler.get(), 256) < 0) throw std::bad_alloc();
        segmentInput += inputSamples;
        const int capacity = swr_get_out_samples(resampler.get(), inputSamples);
        if (capacity <= 0) return;
        const size_t start = track->left.size();
        track->left.resize(start + capacity);
        track->right.resize(start + capacity);
        uint8_t *out[2] = {reinterpret_cast<uint8_t *>(track->left.data() + start),
                           reinterpret_cast<uint8_t *>(track->right.data() + start)};
        const int got = swr_convert(
            resampler.get(), out, capacity,
            frame ? const_cast<const uint8_t **>(frame->extended_data) : nullptr, inputSamples);
        if (got < 0) fail("cannot convert its audio (" + ffmpeg::errorText(got) + ")");
        int kept = got;
        segmentOutput += got;
        if (!frame) {
            const int64_t length = av_rescale_rnd(segmentInput, AudioTrack::sampleRate,
                                                  resampledRate, AV_ROUND_NEAR_INF);
            kept -= static_cast<int>(std::clamp<int64_t>(segmentOutput - length, 0, got));
        }
        track->left.resize(start + kept);
        track->right.resize(start + kept);
        if (mono)
            std::copy(track->left.begin() + start, track->left.end(), track->right.begin() + start);
        cleanSamples(track->left.data() + start, kept);
        cleanSamples(track->right.data() + start, kept);
        kept = trimToSeekTarget(track, start, kept);
        position += kept;
        decoded += kept;
    }

    // Float formats can carry NaN and infinities, which no encoder takes
    // and which would poison the analysis: silence, and full scale.
    static void cleanSamples(float *samples, int count) {
        for (int i = 0; i < count; i++)
            if (!std::isfinite(samples[i]))
                samples[i] = std::isnan(samples[i]) ? 0.0f : std::copysign(1.0f, samples[i]);
    }

    // A decoding error is skipped and counted for the warning at the end
    // (see failuresBeforeGivingUp).
    void skipDamaged(int error) {
        if (error == AVERROR(ENOMEM)) throw std::bad_alloc();
        damagedPackets++;
        if (framesDecoded == 0 && damagedPackets >= failuresBeforeGivingUp)
            fail("cannot decode its audio (" + ffmpeg::errorText(error) + ")");
    }

    void receiveFrames(AudioTrack *track) {
        for (;;) {
            const int error = avcodec_receive_frame(decoder.get(), frame.get());
            if (error == AVERROR(EAGAIN) || error == AVERROR_EOF) return;
            if (error < 0) {
                skipDamaged(error);
                continue;
            }
            framesDecoded++;
            if (!placed) placeFrame(frame.get());
            convert(frame.get(), track);
            av_frame_unref(frame.get());
        }
    }

    // Seconds of audio the container states, or 0. A duration guessed from
    // the bit rate (a VBR MP3 without a Xing header, raw ADTS AAC) proves
    // nothing, and FFmpeg gives the guess as the stream's duration too.
    double declaredSeconds() const {
        if (input->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE) return 0;
        const AVStream *stream = input->streams[streamIndex];
        if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
            return static_cast<double>(stream->duration) * av_q2d(stream->time_base);
        if (input->duration != AV_NOPTS_VALUE && input->duration > 0)
            return static_cast<double>(input->duration) / AV_TIME_BASE;
        return 0;
    }

    // A file cut short renders what is there. Where the container states
    // how long the audio is, a clear shortfall is worth a warning, as are
    // skipped packets.
    void warnIfIncomplete() const {
        const double declared = declaredSeconds();
        const double seconds = static_cast<double>(decoded) / AudioTrack::sampleRate;
        char text[200];
        if (declared - seconds > std::max(0.5, 0.02 * declared)) {
            std::snprintf(text, sizeof text,
                          "truncated? its container gives %.2f s of audio but %.2f s decode",
                          declared, seconds);
            warn(text);
        }
        if (damagedPackets > 0) {
            std::snprintf(text, sizeof text, "skipped %lld damaged packet%s",
                          static_cast<long long>(damagedPackets), damagedPackets == 1 ? "" : "s");
            warn(text);
        }
    }

    void warn(const std::string &what) const { ::warn("warning: " + name + ": " + what); }

    // Reads one packet and decodes what it holds; at the end of the file,
    // drains the decoder and the resampler.
    void readPacket(AudioTrack *track) {
        const int error = av_read_frame(input.get(), packet.get());
        if (error == AVERROR_EOF) {
            avcodec_send_packet(decoder.get(), nullptr);
            receiveFrames(track);
            convert(nullptr, track);
            ended = true;
            return;
        }
        if (error < 0) failReading("read error", error);
        if (packet->stream_index == streamIndex) {
            if (packetSink) passOn(packet.get());
            const int sent = avcodec_send_packet(decoder.get(), packet.get());
            if (sent < 0 && sent != AVERROR(EAGAIN)) skipDamaged(sent);
            receiveFrames(track);
        }
        av_packet_unref(packet.get());
        refuseNestedSources();
    }

    // The song starts with its first packet, as its decoded samples do, and
    // its packets run on from there as the samples do: the decoder takes no
    // notice of times, so where they jump (joined recordings, a broadcast's
    // clock starting again), the copies are moved to follow on from the
    // packet before. A jump without packet durations to follow on from
    // cannot be copied in step.
    void passOn(const AVPacket *read) {
        const int64_t time = read->pts != AV_NOPTS_VALUE ? read->pts : read->dts;
        if (time == AV_NOPTS_VALUE) fail("has audio packets without times, which cannot be copied");
        if (origin == AV_NOPTS_VALUE) origin = time;
        int64_t shifted = time - origin;
        if (followingTime != AV_NOPTS_VALUE) {
            const int64_t slack = std::max<int64_t>(1, lastDuration / 2);
            if (std::llabs(shifted - followingTime) > slack) {
                origin += shifted - followingTime;
                shifted = followingTime;
            }
        } else if (lastTime != AV_NOPTS_VALUE && shifted < lastTime) {
            fail(
                "has audio times that jump back in packets without durations, which cannot be "
                "copied in step with the pictures; name an encoder with --audio-codec");
        }
        lastTime = shifted;
        lastDuration = read->duration;
        followingTime = read->duration > 0 ? shifted + read->duration : AV_NOPTS_VALUE;
        ffmpeg::Packet copy(av_packet_clone(read));
        if (!copy) throw std::bad_alloc();
        if (copy->pts != AV_NOPTS_VALUE) copy->pts -= origin;
        if (copy->dts != AV_NOPTS_VALUE) copy->dts -= origin;
        packetSink(std::move(copy));
    }

    // After a seek the decoder resumes at a packet's start near `sample`;
    // where that is, the first frame's timestamp tells (placeFrame), and
    // convert() trims or pads what it gives to start exactly at `sample`.
    bool seek(int64_t sample) {
        if (!input->pb || !(input->pb->seekable & AVIO_SEEKABLE_NORMAL)) return false;
        const AVStream *audio = input->streams[streamIndex];
        int64_t time =
            av_rescale_q(sample, AVRational{1, AudioTrack::sampleRate}, audio->time_base);
        if (audio->start_time != AV_NOPTS_VALUE) time += audio->start_time;
        if (av_seek_frame(input.get(), streamIndex, time, AVSEEK_FLAG_BACKWARD) < 0) return false;
        avcodec_flush_buffers(decoder.get());
        resampler.reset();
        ended = false;
        seekTarget = sample;
        placed = false;
        checked = true;  // its length is no longer what was decoded
        return true;
    }

    void placeFrame(const AVFrame *decoded) {
        placed = true;
        const AVStream *audio = input->streams[streamIndex];
        int64_t time = decoded->best_effort_timestamp;
        if (time == AV_NOPTS_VALUE) {
            position = seekTarget;
            return;
        }
        if (audio->start_time != AV_NOPTS_VALUE) time -= audio->start_time;
        position = av_rescale_q(time, audio->time_base, AVRational{1, AudioTrack::sampleRate});
    }

    // What `kept` samples at `start` of the track become after a seek: only
    // those from the seek's target on, with silence before them where the
    // decoder resumed later than it.
    int trimToSeekTarget(AudioTrack *track, size_t start, int kept) {
        if (seekTarget < 0) return kept;
        if (position > seekTarget) {
            const int64_t silence =
                std::min<int64_t>(position - seekTarget, 10 * AudioTrack::sampleRate);
            track->left.insert(track->left.begin() + start, silence, 0.0f);
            track->right.insert(track->right.begin() + start, silence, 0.0f);
            kept += static_cast<int>(silence);
            position = seekTarget;
        }
        const int drop = static_cast<int>(std::clamp<int64_t>(seekTarget - position, 0, kept));
        track->left.erase(track->left.begin() + start, track->left.begin() + start + drop);
        track->right.erase(track->right.begin() + start, track->right.begin() + start + drop);
        position += drop;
        if (drop < kept) seekTarget = -1;
        return kept - drop;
    }

    bool decodeMore(AudioTrack *track) {
        const int64_t before = track->sampleCount();
        while (!ended && track->sampleCount() == before)
            readPacket(track);
        if (track->sampleCount() > before) return true;
        if (!checked) {
            checked = true;
            if (decoded == 0) fail("contains no audio samples");
            warnIfIncomplete();
        }
        return false;
    }

    std::string name;
    bool standardInput = false;
    std::function<bool()> stopRequested;
    ffmpeg::IOContext io;  // outlives the demuxer that reads it
    ffmpeg::InputFormat input;
    int streamIndex = -1;
    ffmpeg::CodecContext decoder;
    ffmpeg::Resampler resampler;
    ffmpeg::Packet packet{av_packet_alloc()};
    ffmpeg::Frame frame{av_frame_alloc()};
    PacketSink packetSink;
    int64_t origin = AV_NOPTS_VALUE;                      // the time copies are counted from
    int64_t lastTime = AV_NOPTS_VALUE, lastDuration = 0;  // the last copy's
    int64_t followingTime = AV_NOPTS_VALUE;               // where the next copy follows on
    bool mono = false;
    AVChannelLayout resampledLayout{};  // what the resampler takes
    int resampledRate = 0;
    int resampledFormat = -1;
    int64_t segmentInput = 0, segmentOutput = 0;  // samples through the resampler
    int64_t damagedPackets = 0;
    int64_t framesDecoded = 0;
    int64_t position = 0;     // of the next sample converted, after a seek
    int64_t seekTarget = -1;  // where decoding resumes after a seek, until reached
    bool placed = true;       // whether `position` is known since the seek
    int64_t decoded = 0;      // samples at 48 kHz, in all
    bool ended = false;       // the file is read to its end
    bool checked = false;
};

namespace {

// A FIFO or a device is opened once, by FFmpeg: opening it here too would
// wait for a writer, and what it read would be lost.
void checkReadableFile(const std::filesystem::path &path) {
    if (isStandardInput(path)) return;
    const std::string problem = inputFileProblem(path);
    if (!problem.empty()) throw Failure((path.empty() ? "\"\"" : path.string()) + ": " + problem);
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return;
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        throw Failure(path.string() + ": cannot be read (" + std::strerror(errno) + ")");
    close(descriptor);
    if (std::filesystem::file_size(path, error) == 0) throw Failure(path.string() + ": is empty");
}

std::filesystem::path checkedFile(const std::filesystem::path &path) {
    checkReadableFile(path);
    return path;
}

}  // namespace

AudioDecoder::AudioDecoder(const std::filesystem::path &path, std::function<bool()> stopRequested)
    : stream_(std::make_unique<Stream>(checkedFile(path), std::move(stopRequested))) {}

AudioDecoder::~AudioDecoder() = default;

const std::string &AudioDecoder::name() const {
    return stream_->name;
}

int64_t AudioDecoder::declaredSamples() const {
    return std::llround(stream_->declaredSeconds() * AudioTrack::sampleRate);
}

int AudioDecoder::sampleRate() const {
    return stream_->input->streams[stream_->streamIndex]->codecpar->sample_rate;
}

// Tags live on the file (ID3, FLAC, MP4) or on its audio stream (Ogg), and
// come out as UTF-8.
std::vector<std::pair<std::string, std::string>> AudioDecoder::tags() const {
    std::vector<std::pair<std::string, std::string>> found;
    const AVDictionary *places[] = {stream_->input->metadata,
                                    stream_->input->streams[stream_->streamIndex]->metadata};
    for (const char *key : {"title", "artist", "album"})
        for (const AVDictionary *place : places)
            if (const AVDictionaryEntry *entry = av_dict_get(place, key, nullptr, 0)) {
                // FFmpeg passes on the bytes of tags that name no encoding
                // (ID3v1, RIFF INFO) as they are: those formats are Latin-1.
                const std::string_view value = entry->value;
                found.emplace_back(key, isUtf8(value) ? std::string(value) : latin1ToUtf8(value));
                break;
            }
    return found;
}

ffmpeg::Frame AudioDecoder::cover() const {
    const AVFormatContext *input = stream_->input.get();
    for (unsigned i = 0; i < input->nb_streams; i++)
        if (input->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC) {
            const AVPacket &picture = input->streams[i]->attached_pic;
            return decodePictureBytes(std::string_view(reinterpret_cast<const char *>(picture.data),
                                                       static_cast<size_t>(picture.size)),
                                      name() + "'s cover");
        }
    // FFmpeg drops a FLAC picture whose MIME type it does not know; libFLAC
    // reads it from the same file.
    if (!stream_->standardInput && std::string_view(input->iformat->name) == "flac")
        if (const auto bytes = flacPicture(stream_->name))
            return decodePictureBytes(*bytes, name() + "'s cover");
    return nullptr;
}

bool AudioDecoder::decodeMore(AudioTrack *track) {
    return stream_->decodeMore(track);
}

bool AudioDecoder::seek(int64_t sample) {
    return stream_->seek(sample);
}

bool AudioDecoder::seekable() const {
    return stream_->input->pb && (stream_->input->pb->seekable & AVIO_SEEKABLE_NORMAL);
}

const AVCodecParameters *AudioDecoder::codecParameters() const {
    return stream_->input->streams[stream_->streamIndex]->codecpar;
}

AVRational AudioDecoder::timeBase() const {
    return stream_->input->streams[stream_->streamIndex]->time_base;
}

void AudioDecoder::copyPacketsTo(PacketSink sink) {
    stream_->packetSink = std::move(sink);
}

AudioTrack decodeAudioFile(const std::filesystem::path &path) {
    AudioDecoder decoder(path);
    AudioTrack track;
    track.name = std::filesystem::path(decoder.name()).filename().string();
    while (decoder.decodeMore(&track)) {
    }
    return track;
}
