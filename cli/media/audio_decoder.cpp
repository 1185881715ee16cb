#include "cli/media/audio_decoder.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <system_error>

#include "cli/media/ffmpeg_handles.h"
#include "engine/failure.h"
#include "engine/file_check.h"

namespace {

struct Decoder {
    Decoder(const std::filesystem::path &path) : name(path.string()) {
        AVFormatContext *opened = nullptr;
        // "file:" keeps FFmpeg from reading a name such as "pipe:0" or
        // "http://..." as a protocol: the input is always the file named.
        int error = avformat_open_input(&opened, ("file:" + name).c_str(), nullptr, nullptr);
        if (error < 0) fail("not an audio file FFmpeg can read (" + ffmpeg::errorText(error) + ")");
        input.reset(opened);
        error = avformat_find_stream_info(input.get(), nullptr);
        if (error < 0) fail("cannot read its streams (" + ffmpeg::errorText(error) + ")");

        const AVCodec *codec = nullptr;
        streamIndex = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
        if (streamIndex == AVERROR_STREAM_NOT_FOUND) fail("has no audio stream");
        if (streamIndex < 0 || !codec) fail("has no audio stream FFmpeg can decode");
        decoder.reset(avcodec_alloc_context3(codec));
        avcodec_parameters_to_context(decoder.get(), input->streams[streamIndex]->codecpar);
        error = avcodec_open2(decoder.get(), codec, nullptr);
        if (error < 0)
            fail("cannot open its " + std::string(codec->name) + " decoder (" +
                 ffmpeg::errorText(error) + ")");
    }

    [[noreturn]] void fail(const std::string &reason) const { throw Failure(name + ": " + reason); }

    // Mono stays mono here and is copied to both channels afterwards; any
    // other layout is mixed down to stereo.
    void openResampler(const AVFrame *frame) {
        // A rate far beyond any real recording would have the resampler
        // build a filter for hours; 768 kHz is the highest rate in use.
        if (frame->sample_rate <= 0 || frame->sample_rate > 768000)
            fail("has an unusable sample rate of " + std::to_string(frame->sample_rate) + " Hz");
        AVChannelLayout inLayout{};
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&inLayout, frame->ch_layout.nb_channels);
        else
            av_channel_layout_copy(&inLayout, &frame->ch_layout);
        mono = inLayout.nb_channels == 1;
        AVChannelLayout outLayout{};
        av_channel_layout_default(&outLayout, mono ? 1 : 2);
        SwrContext *context = nullptr;
        int error = swr_alloc_set_opts2(
            &context, &outLayout, AV_SAMPLE_FMT_FLTP, AudioTrack::sampleRate, &inLayout,
            static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&inLayout);
        if (error >= 0) error = swr_init(context);
        resampler.reset(context);
        if (error < 0) fail("cannot convert its audio (" + ffmpeg::errorText(error) + ")");
    }

    // Converts one decoded frame, or flushes the resampler when frame is null.
    void convert(const AVFrame *frame) {
        if (!resampler) {
            if (!frame) return;
            openResampler(frame);
        }
        const int inputSamples = frame ? frame->nb_samples : 0;
        const int capacity = swr_get_out_samples(resampler.get(), inputSamples);
        if (capacity <= 0) return;
        const size_t start = track.left.size();
        track.left.resize(start + capacity);
        track.right.resize(start + capacity);
        uint8_t *out[2] = {reinterpret_cast<uint8_t *>(track.left.data() + start),
                           reinterpret_cast<uint8_t *>(track.right.data() + start)};
        const int got = swr_convert(
            resampler.get(), out, capacity,
            frame ? const_cast<const uint8_t **>(frame->extended_data) : nullptr, inputSamples);
        if (got < 0) fail("cannot convert its audio (" + ffmpeg::errorText(got) + ")");
        track.left.resize(start + got);
        track.right.resize(start + got);
    }

    void receiveFrames(AVFrame *frame) {
        for (;;) {
            const int error = avcodec_receive_frame(decoder.get(), frame);
            if (error == AVERROR(EAGAIN) || error == AVERROR_EOF) return;
            if (error < 0) fail("corrupt or truncated audio (" + ffmpeg::errorText(error) + ")");
            convert(frame);
            av_frame_unref(frame);
        }
    }

    // A file cut short still decodes up to the cut; where the header says how
    // long the audio is, a clear shortfall means the file is truncated.
    // (Durations guessed from the bit rate prove nothing.)
    void checkComplete() const {
        const AVStream *stream = input->streams[streamIndex];
        double declared = 0;
        if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
            declared = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
        else if (input->duration != AV_NOPTS_VALUE &&
                 input->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE)
            declared = static_cast<double>(input->duration) / AV_TIME_BASE;
        const double decoded = track.duration();
        if (declared - decoded > std::max(0.5, 0.02 * declared)) {
            char text[160];
            std::snprintf(text, sizeof text,
                          "truncated: its header gives %.2f s of audio but only %.2f s decode",
                          declared, decoded);
            fail(text);
        }
    }

    AudioTrack decode() {
        track.name = std::filesystem::path(name).filename().string();
        ffmpeg::Packet packet(av_packet_alloc());
        ffmpeg::Frame frame(av_frame_alloc());
        for (;;) {
            const int error = av_read_frame(input.get(), packet.get());
            if (error == AVERROR_EOF) break;
            if (error < 0) fail("read error (" + ffmpeg::errorText(error) + ")");
            if (packet->stream_index == streamIndex) {
                const int sent = avcodec_send_packet(decoder.get(), packet.get());
                if (sent < 0 && sent != AVERROR(EAGAIN))
                    fail("corrupt or truncated audio (" + ffmpeg::errorText(sent) + ")");
                receiveFrames(frame.get());
            }
            av_packet_unref(packet.get());
        }
        avcodec_send_packet(decoder.get(), nullptr);
        receiveFrames(frame.get());
        convert(nullptr);
        if (track.left.empty()) fail("contains no audio samples");
        checkComplete();
        if (mono) track.right = track.left;
        return std::move(track);
    }

    std::string name;
    ffmpeg::InputFormat input;
    int streamIndex = -1;
    ffmpeg::CodecContext decoder;
    ffmpeg::Resampler resampler;
    bool mono = false;
    AudioTrack track;
};

void checkReadableFile(const std::filesystem::path &path) {
    const std::string problem = inputFileProblem(path);
    if (!problem.empty()) throw Failure(path.string() + ": " + problem);
    std::error_code error;
    if (!std::ifstream(path, std::ios::binary)) throw Failure(path.string() + ": cannot be read");
    if (std::filesystem::file_size(path, error) == 0) throw Failure(path.string() + ": is empty");
}

}  // namespace

AudioTrack decodeAudioFile(const std::filesystem::path &path) {
    checkReadableFile(path);
    return Decoder(path).decode();
}
