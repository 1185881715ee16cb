// The writer's muxer: the output opened and its header written, packets
// written as they come, the end.
#include "cli/media/video_writer.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "cli/media/encoder_choice.h"
#include "cli/media/ffmpeg_failure.h"
#include "cli/media/ffmpeg_log.h"
#include "cli/media/output_file.h"
#include "engine/audio_track.h"
#include "engine/failure.h"

using ffmpeg::fail;
using ffmpeg::failExplained;

VideoWriter::VideoWriter(const OutputType &type, const std::string &path,
                         const std::string &outputName, int width, int height,
                         const EncoderSettings &settings)
    : outputName_(outputName), packet_(av_packet_alloc()) {
    if (!packet_) throw std::bad_alloc();
    ffmpeg::watchLog();
    const AVOutputFormat *format = type.format;
    // "file:" so that the name is always a file (or, for image sequences, a
    // pattern of file names), never a protocol; - is standard output.
    const std::string url = path == "-" ? "pipe:1" : "file:" + path;
    // Standard output, a FIFO or a device cannot go back to fill in a header.
    const bool streamed = path == "-" || writtenInPlace(path);
    AVFormatContext *context = nullptr;
    int error = avformat_alloc_output_context2(&context, format, nullptr, url.c_str());
    output_.reset(context);
    if (error < 0) fail("cannot set up " + outputName, error);
    openVideo(width, height, settings);
    if (format->audio_codec != AV_CODEC_ID_NONE) {
        if (settings.audioCodec == "copy")
            openCopiedAudio(settings);
        else
            openAudio(settings);
    }
    if (!(format->flags & AVFMT_NOFILE)) {
        error = avio_open(&output_->pb, output_->url, AVIO_FLAG_WRITE);
        if (error < 0) fail("cannot write " + path, error);
    }
    for (const auto &[key, value] : settings.tags)
        av_dict_set(&output_->metadata, key.c_str(), value.c_str(), 0);
    AVDictionary *options = nullptr;
    if (type.kind == OutputKind::still)
        av_dict_set(&options, "update", "1", 0);  // one picture, one file name
    // MP4 and MOV files get their index at the front (faststart), so that a
    // browser plays them while they download. A pipe cannot go back for the
    // index: there fragments carry it as they go.
    const AVClass *muxerOptions = output_->oformat->priv_class;
    if (muxerOptions && av_opt_find(&muxerOptions, "movflags", nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ))
        av_dict_set(&options, "movflags",
                    streamed ? "frag_keyframe+empty_moov+default_base_moof" : "+faststart", 0);
    ffmpeg::forgetLog();
    error = avformat_write_header(output_.get(), &options);
    av_dict_free(&options);
    if (error < 0) failExplained("cannot start writing " + outputName, error);
    // Frames wrapped for the null muxer cost nothing to encode: there is
    // nothing to overlap, and handing them over would cost more than that.
    if (videoEncoder_->codec_id != AV_CODEC_ID_WRAPPED_AVFRAME)
        encoding_ = std::thread(&VideoWriter::encodeLoop, this);
}

VideoWriter::~VideoWriter() {
    if (!encoding_.joinable()) return;
    {
        const std::lock_guard lock(mutex_);
        abandoned_ = true;
    }
    jobsWaiting_.notify_one();
    encoding_.join();
}

void VideoWriter::encodeAndWrite(AVCodecContext *encoder, AVStream *stream, const AVFrame *frame) {
    ffmpeg::forgetLog();
    int error = avcodec_send_frame(encoder, frame);
    if (error < 0) failExplained("cannot encode " + outputName_, error);
    for (;;) {
        error = avcodec_receive_packet(encoder, packet_.get());
        if (error == AVERROR(EAGAIN) || error == AVERROR_EOF) return;
        if (error < 0) failExplained("cannot encode " + outputName_, error);
        writePacket(packet_.get(), encoder->time_base, stream);
    }
}

void VideoWriter::writePacket(AVPacket *packet, AVRational timeBase, AVStream *stream) {
    av_packet_rescale_ts(packet, timeBase, stream->time_base);
    packet->stream_index = stream->index;
    const int error = av_interleaved_write_frame(output_.get(), packet);
    if (error < 0) fail("cannot write " + outputName_, error);
}

void VideoWriter::finish() {
    if (audioEncoder_) {
        if (rateConverter_) convertRate(nullptr, nullptr, 0);
        encodeWholeFrames();
        if (!pendingLeft_.empty()) encodeAudioFrame(static_cast<int>(pendingLeft_.size()));
    }
    stopEncoding();
    const int error = av_write_trailer(output_.get());
    if (error < 0) fail("cannot finish " + outputName_, error);
    if (!(output_->oformat->flags & AVFMT_NOFILE)) {
        const int closed = avio_closep(&output_->pb);
        if (closed < 0) fail("cannot finish " + outputName_, closed);
    }
}
