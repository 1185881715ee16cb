#include "cli/media/video_writer.h"

#include "cli/media/ffmpeg_log.h"
#include "cli/media/output_file.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "engine/audio_track.h"
#include "engine/failure.h"

namespace {

// Running out of memory is said as such, whichever call ran out, with the
// song and the output named (the render's own message).
[[noreturn]] void fail(const std::string &what, int error) {
    if (error == AVERROR(ENOMEM)) throw std::bad_alloc();
    throw Failure(what + " (" + ffmpeg::errorText(error) + ")");
}

// For a call whose refusal FFmpeg explains only in its log, with the log
// forgotten just before it: a muxer that refuses a pixel format names
// those it takes, an encoder the value it does not know.
[[noreturn]] void failExplained(const std::string &what, int error) {
    if (error == AVERROR(ENOMEM)) throw std::bad_alloc();
    const std::string said = ffmpeg::lastLoggedError();
    throw Failure(what + " (" + ffmpeg::errorText(error) + (said.empty() ? "" : ": " + said) + ")");
}

bool listHas(const AVPixelFormat *list, AVPixelFormat wanted) {
    for (; list && *list != AV_PIX_FMT_NONE; list++)
        if (*list == wanted) return true;
    return false;
}

// Muxers that take only some pictures or sounds of the codecs they hold,
// and say so only once they are started: the form each takes.
struct MuxerNeeds {
    const char *muxer;
    AVPixelFormat pixels;  // for raw pictures; NONE: any
    int sampleRate;        // 0: any
};
constexpr MuxerNeeds muxerNeeds[] = {
    // YUV4MPEG takes planar YUV: 4:4:4 keeps every row's own colour.
    {"yuv4mpegpipe", AV_PIX_FMT_YUV444P, 0}, {"filmstrip", AV_PIX_FMT_RGBA, 0},
    {"mxf", AV_PIX_FMT_NONE, 48000},         {"mxf_d10", AV_PIX_FMT_NONE, 48000},
    {"mxf_opatom", AV_PIX_FMT_NONE, 48000},  {"roq", AV_PIX_FMT_NONE, 22050},
};

const MuxerNeeds *needsOf(const AVOutputFormat *format) {
    for (const MuxerNeeds &needs : muxerNeeds)
        if (std::string_view(format->name) == needs.muxer) return &needs;
    return nullptr;
}

// Encoders that take our pixels as they are get them unconverted, unless
// the muxer takes another form; lossless image codecs get the closest RGB
// form; video codecs get yuv420p, which every player can show.
AVPixelFormat choosePixelFormat(const AVCodec *codec, const AVOutputFormat *format) {
    const MuxerNeeds *needs = needsOf(format);
    if (needs && needs->pixels != AV_PIX_FMT_NONE &&
        (!codec->pix_fmts || listHas(codec->pix_fmts, needs->pixels)))
        return needs->pixels;
    if (!codec->pix_fmts || listHas(codec->pix_fmts, AV_PIX_FMT_BGR0)) return AV_PIX_FMT_BGR0;
    const AVCodecDescriptor *descriptor = avcodec_descriptor_get(codec->id);
    const bool image = descriptor && (descriptor->props & AV_CODEC_PROP_LOSSLESS) &&
                       !(descriptor->props & AV_CODEC_PROP_LOSSY);
    if (!image && listHas(codec->pix_fmts, AV_PIX_FMT_YUV420P)) return AV_PIX_FMT_YUV420P;
    return avcodec_find_best_pix_fmt_of_list(codec->pix_fmts, AV_PIX_FMT_BGR0, 0, nullptr);
}

// The song's own rate where the encoder takes it, else 48 kHz (or, should
// the encoder not take that either, its first).
int chooseSampleRate(const AVCodec *codec, int wanted) {
    if (wanted <= 0) wanted = AudioTrack::sampleRate;
    if (!codec->supported_samplerates) return wanted;
    for (const int *rate = codec->supported_samplerates; *rate; rate++)
        if (*rate == wanted) return wanted;
    for (const int *rate = codec->supported_samplerates; *rate; rate++)
        if (*rate == AudioTrack::sampleRate) return *rate;
    return codec->supported_samplerates[0];
}

// The encoder named outright, or the container's usual one.
// The encoder named, else the container's usual one; where FFmpeg lacks
// that one (3GP's AMR in Debian's), the first of the common encoders the
// container takes.
const AVCodec *chooseEncoder(const std::string &name, const std::string &option, AVMediaType type,
                             const AVOutputFormat *format) {
    const AVCodecID usual = type == AVMEDIA_TYPE_VIDEO ? format->video_codec : format->audio_codec;
    if (name.empty()) {
        if (const AVCodec *codec = avcodec_find_encoder(usual)) return codec;
        const AVCodecID common[] = {AV_CODEC_ID_AAC, AV_CODEC_ID_OPUS, AV_CODEC_ID_MP3,
                                    AV_CODEC_ID_VORBIS, AV_CODEC_ID_PCM_S16LE};
        if (type == AVMEDIA_TYPE_AUDIO)
            for (const AVCodecID id : common)
                if (avformat_query_codec(format, id, FF_COMPLIANCE_NORMAL) == 1)
                    if (const AVCodec *codec = avcodec_find_encoder(id)) return codec;
        return nullptr;
    }
    const AVCodec *codec = avcodec_find_encoder_by_name(name.c_str());
    if (!codec || codec->type != type)
        throw Failure(option + " " + name + ": FFmpeg has no such " +
                      (type == AVMEDIA_TYPE_VIDEO ? "video" : "audio") + " encoder");
    return codec;
}

// An encoder leaves the options it does not take: a --crf or --preset it
// cannot take is an error, not silently ignored. One it has was left for
// its value: a number out of its range (said with the range), or a name
// it does not know. The message, or nothing.
std::string unusedOption(const AVDictionary *left, const AVCodec *codec,
                         const EncoderSettings &settings) {
    for (const char *option : {"crf", "preset"}) {
        const std::string given = std::string(option) == "crf" ? settings.crf : settings.preset;
        if (given.empty() || !av_dict_get(left, option, nullptr, 0)) continue;
        const std::string start = std::string("--") + option + " " + given + ": ";
        const AVClass *settable = codec->priv_class;
        const AVOption *known =
            settable ? av_opt_find(&settable, option, nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ) : nullptr;
        if (!known) return start + "the " + codec->name + " encoder has no such setting";
        if (known->type == AV_OPT_TYPE_STRING)
            return start + "the " + codec->name + " encoder does not take this value";
        char range[96];
        std::snprintf(range, sizeof range, "%g to %g", known->min, known->max);
        return start + "out of the " + codec->name + " encoder's range (" + range + ")";
    }
    return "";
}

}  // namespace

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

void VideoWriter::submit(ffmpeg::Frame frame, bool video, ffmpeg::Packet copied) {
    if (!encoding_.joinable()) {
        encode(Job{std::move(frame), video, std::move(copied)});
        return;
    }
    std::unique_lock lock(mutex_);
    roomMade_.wait(lock, [&] { return jobs_.size() < queuedJobs || failure_; });
    if (failure_) std::rethrow_exception(failure_);
    jobs_.push_back(Job{std::move(frame), video, std::move(copied)});
    // The encoding thread is woken for a batch, or for the end: it takes
    // every job waiting at once.
    const bool wake = encoderIdle_ && (jobs_.size() >= batchedJobs || !jobs_.back().frame);
    lock.unlock();
    if (wake) jobsWaiting_.notify_one();
}

void VideoWriter::encodeLoop() {
    std::deque<Job> batch;
    for (bool more = true; more;) {
        {
            std::unique_lock lock(mutex_);
            encoderIdle_ = true;
            jobsWaiting_.wait(lock, [&] {
                return jobs_.size() >= batchedJobs || (!jobs_.empty() && !jobs_.back().frame) ||
                       abandoned_;
            });
            encoderIdle_ = false;
            if (abandoned_) return;
            std::swap(batch, jobs_);
        }
        roomMade_.notify_one();
        try {
            for (Job &job : batch)
                more = more && encode(std::move(job));
        } catch (...) {
            const std::lock_guard failed(mutex_);
            failure_ = std::current_exception();
            roomMade_.notify_one();
            return;
        }
        batch.clear();
    }
}

bool VideoWriter::encode(Job job) {
    if (job.copied) {
        writePacket(job.copied.get(), copiedTimeBase_, audioStream_);
    } else if (!job.frame) {
        if (audioEncoder_) encodeAndWrite(audioEncoder_.get(), audioStream_, nullptr);
        encodeAndWrite(videoEncoder_.get(), videoStream_, nullptr);
        return false;
    } else {
        encodeAndWrite(job.video ? videoEncoder_.get() : audioEncoder_.get(),
                       job.video ? videoStream_ : audioStream_, job.frame.get());
    }
    return true;
}

// Waits for the encoding thread to flush the encoders and stop.
void VideoWriter::stopEncoding() {
    submit(nullptr, true);
    if (!encoding_.joinable()) return;
    encoding_.join();
    if (failure_) std::rethrow_exception(failure_);
}

namespace {

// The encoder a container gets without --video-codec: its usual one, but
// for WebM AV1 from SVT-AV1, which encodes 1280x720 at 60 fps faster than
// real time with files no larger than VP9's at the same luma quality, and
// which every current browser plays. SVT-AV1 takes no picture smaller than
// 64x64: those, and an FFmpeg without it, keep VP9.
const AVCodec *usualVideoEncoder(const AVOutputFormat *format, const std::string &name, int width,
                                 int height) {
    const AVCodecID usual =
        av_guess_codec(format, nullptr, name.c_str(), nullptr, AVMEDIA_TYPE_VIDEO);
    if (usual == AV_CODEC_ID_VP9 && width >= 64 && height >= 64)
        if (const AVCodec *av1 = avcodec_find_encoder_by_name("libsvtav1")) return av1;
    return avcodec_find_encoder(usual);
}

}  // namespace

void VideoWriter::openVideo(int width, int height, const EncoderSettings &settings) {
    const AVCodec *codec = settings.videoCodec.empty()
                               ? usualVideoEncoder(output_->oformat, outputName_, width, height)
                               : chooseEncoder(settings.videoCodec, "--video-codec",
                                               AVMEDIA_TYPE_VIDEO, output_->oformat);
    if (!codec) throw Failure(outputName_ + ": FFmpeg has no video encoder for this output type");
    videoEncoder_.reset(avcodec_alloc_context3(codec));
    AVCodecContext *encoder = videoEncoder_.get();
    encoder->width = width;
    encoder->height = height;
    encoder->time_base = av_inv_q(settings.frameRate);
    encoder->framerate = settings.frameRate;
    encoder->pix_fmt = choosePixelFormat(codec, output_->oformat);
    encoder->gop_size =
        settings.keyframeEvery > 0
            ? settings.keyframeEvery
            : std::max(1, static_cast<int>(std::lround(2 * av_q2d(settings.frameRate))));
    encoder->bit_rate = settings.videoBitrate;
    const AVPixFmtDescriptor *layout = av_pix_fmt_desc_get(encoder->pix_fmt);
    const bool yuv = layout && !(layout->flags & AV_PIX_FMT_FLAG_RGB) && layout->nb_components >= 3;
    if (yuv) {
        // Players decode with what the stream says it was encoded with.
        // JPEG is full range by definition.
        encoder->colorspace = colourSpaceFor(height);
        encoder->color_range = codec->id == AV_CODEC_ID_MJPEG ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
        encoder->color_primaries =
            encoder->colorspace == AVCOL_SPC_BT709 ? AVCOL_PRI_BT709 : AVCOL_PRI_SMPTE170M;
        encoder->color_trc =
            encoder->colorspace == AVCOL_SPC_BT709 ? AVCOL_TRC_BT709 : AVCOL_TRC_SMPTE170M;
    }
    if (output_->oformat->flags & AVFMT_GLOBALHEADER) encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if ((width & 1 || height & 1) && layout && (layout->log2_chroma_w || layout->log2_chroma_h))
        throw Failure(outputName_ + ": " + codec->name + " needs an even width and height, not " +
                      std::to_string(width) + "x" + std::to_string(height));
    // A quality by bit rate replaces the default CRF.
    const bool byRate = settings.videoBitrate > 0 && settings.crf.empty();
    AVDictionary *options = nullptr;
    // Every encoder with frame or slice threads, on every core.
    encoder->thread_count = 0;
    if (codec->id == AV_CODEC_ID_FFV1) {
        // FFV1 threads over slices, which its version 3 has: 24 of them,
        // each checked by a CRC, as FFmpeg's archivists use it.
        av_dict_set(&options, "level", "3", 0);
        av_dict_set(&options, "slices", "24", 0);
        av_dict_set(&options, "slicecrc", "1", 0);
    } else if (codec->id == AV_CODEC_ID_H264) {
        av_dict_set(&options, "preset", "fast", 0);
        if (!byRate) av_dict_set(&options, "crf", "20", 0);
        if (!settings.profile.empty())
            av_dict_set(&options, "profile", settings.profile.c_str(), 0);
    } else if (std::string(codec->name) == "libx265") {
        // x265 tells of its settings on standard error unless asked not to.
        av_dict_set(&options, "x265-params", "log-level=error", 0);
    } else if (std::string(codec->name) == "libsvtav1") {
        // Preset 9 at CRF 40: at 1280x720 and 60 fps faster than real time,
        // files smaller than VP9's at CRF 32 and their luma within 0.5 dB of
        // them, on the demo and on a tone. SVT-AV1 tells of its settings on
        // standard error unless asked to keep to errors.
        setenv("SVT_LOG", "1", 0);
        av_dict_set(&options, "preset", "9", 0);
        if (!byRate) av_dict_set(&options, "crf", "40", 0);
    } else if (codec->id == AV_CODEC_ID_VP9) {
        // Rows and tiles, on every core.
        av_dict_set(&options, "deadline", "good", 0);
        av_dict_set(&options, "cpu-used", "5", 0);
        av_dict_set(&options, "row-mt", "1", 0);
        av_dict_set(&options, "tile-columns", width >= 1280 ? "2" : "1", 0);
        if (!byRate) {
            av_dict_set(&options, "crf", "32", 0);
            av_dict_set(&options, "b", "0", 0);
        }
    }
    if (!settings.crf.empty()) av_dict_set(&options, "crf", settings.crf.c_str(), 0);
    if (!settings.preset.empty()) av_dict_set(&options, "preset", settings.preset.c_str(), 0);
    AVDictionary *again = nullptr;
    if (av_dict_copy(&again, options, 0) < 0) throw std::bad_alloc();
    ffmpeg::forgetLog();
    int error = avcodec_open2(encoder, codec, &options);
    // An encoder of frame threads that cannot start (DV or DNxHD at a size
    // they do not take) says only that its threads did not: on one thread
    // it says why, or starts.
    if (error < 0 && error != AVERROR(ENOMEM) &&
        (codec->capabilities & AV_CODEC_CAP_FRAME_THREADS)) {
        ffmpeg::CodecContext alone(avcodec_alloc_context3(codec));
        AVCodecParameters *shape = avcodec_parameters_alloc();
        const bool copied = alone && shape &&
                            avcodec_parameters_from_context(shape, encoder) >= 0 &&
                            avcodec_parameters_to_context(alone.get(), shape) >= 0;
        avcodec_parameters_free(&shape);
        if (!copied) throw std::bad_alloc();
        alone->time_base = encoder->time_base;
        alone->framerate = encoder->framerate;
        alone->gop_size = encoder->gop_size;
        alone->flags = encoder->flags;
        alone->thread_count = 1;
        av_dict_free(&options);
        std::swap(options, again);
        ffmpeg::forgetLog();
        error = avcodec_open2(alone.get(), codec, &options);
        videoEncoder_ = std::move(alone);
        encoder = videoEncoder_.get();
    }
    av_dict_free(&again);
    const std::string unused = unusedOption(options, codec, settings);
    av_dict_free(&options);
    if (!unused.empty()) throw Failure(unused);
    if (error < 0) failExplained("cannot open the " + std::string(codec->name) + " encoder", error);

    videoStream_ = avformat_new_stream(output_.get(), nullptr);
    if (!videoStream_) throw std::bad_alloc();
    videoStream_->time_base = encoder->time_base;
    videoStream_->avg_frame_rate = encoder->framerate;
    avcodec_parameters_from_context(videoStream_->codecpar, encoder);

    width_ = width;
    height_ = height;
    picturePool_.reset(
        av_buffer_pool_init(static_cast<size_t>(width) * height * 4, av_buffer_allocz));
    next_.reset(av_frame_alloc());
    last_.reset(av_frame_alloc());
    if (!picturePool_ || !next_ || !last_) throw std::bad_alloc();
    if (encoder->pix_fmt != AV_PIX_FMT_BGR0)
        converter_ = std::make_unique<PictureConverter>(width, height, encoder->pix_fmt,
                                                        encoder->colorspace, encoder->color_range);
}

void VideoWriter::openAudio(const EncoderSettings &settings) {
    const AVCodec *codec =
        chooseEncoder(settings.audioCodec, "--audio-codec", AVMEDIA_TYPE_AUDIO, output_->oformat);
    if (!codec) throw Failure(outputName_ + ": FFmpeg has no audio encoder for this output type");
    // An encoder may refuse the bit rate at the song's own rate (Vorbis at
    // 8 kHz takes far less than 192 kb/s): then the soundtrack is 48 kHz.
    const MuxerNeeds *needs = needsOf(output_->oformat);
    const int songRate = chooseSampleRate(
        codec, needs && needs->sampleRate ? needs->sampleRate : settings.audioSampleRate);
    int error = 0;
    for (const int rate : {songRate, AudioTrack::sampleRate}) {
        audioEncoder_.reset(avcodec_alloc_context3(codec));
        AVCodecContext *encoder = audioEncoder_.get();
        encoder->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
        encoder->sample_rate = rate;
        encoder->time_base = AVRational{1, encoder->sample_rate};
        av_channel_layout_default(&encoder->ch_layout, 2);
        encoder->bit_rate = settings.audioBitrate > 0 ? settings.audioBitrate : 192000;
        if (output_->oformat->flags & AVFMT_GLOBALHEADER)
            encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        ffmpeg::forgetLog();
        error = avcodec_open2(encoder, codec, nullptr);
        if (error >= 0) break;
    }
    if (error < 0) failExplained("cannot open the " + std::string(codec->name) + " encoder", error);
    AVCodecContext *encoder = audioEncoder_.get();

    audioStream_ = avformat_new_stream(output_.get(), nullptr);
    if (!audioStream_) throw std::bad_alloc();
    audioStream_->time_base = encoder->time_base;
    avcodec_parameters_from_context(audioStream_->codecpar, encoder);

    const auto converter = [&](AVSampleFormat format, int inputRate) {
        SwrContext *made = nullptr;
        int error =
            swr_alloc_set_opts2(&made, &encoder->ch_layout, format, encoder->sample_rate,
                                &encoder->ch_layout, AV_SAMPLE_FMT_FLTP, inputRate, 0, nullptr);
        if (error >= 0) error = swr_init(made);
        ffmpeg::Resampler owned(made);
        if (error < 0) fail("cannot convert the soundtrack for " + std::string(codec->name), error);
        return owned;
    };
    if (encoder->sample_rate != AudioTrack::sampleRate)
        rateConverter_ = converter(AV_SAMPLE_FMT_FLTP, AudioTrack::sampleRate);
    audioConverter_ = converter(encoder->sample_fmt, encoder->sample_rate);

    audioFrame_.reset(av_frame_alloc());
    audioFrame_->format = encoder->sample_fmt;
    audioFrame_->sample_rate = encoder->sample_rate;
    av_channel_layout_copy(&audioFrame_->ch_layout, &encoder->ch_layout);
    audioFrame_->nb_samples = encoder->frame_size > 0 ? encoder->frame_size : 1024;
    if (av_frame_get_buffer(audioFrame_.get(), 0) < 0) throw std::bad_alloc();
}

// The song's packets go into the output as they are, where the container
// can hold their codec.
void VideoWriter::openCopiedAudio(const EncoderSettings &settings) {
    if (!settings.copiedAudio)
        throw Failure("--audio-codec copy needs a song to copy the soundtrack from");
    const AVCodecID id = settings.copiedAudio->codec_id;
    if (avformat_query_codec(output_->oformat, id, FF_COMPLIANCE_NORMAL) == 0)
        throw Failure("--audio-codec copy: " + outputName_ + " (" + output_->oformat->name +
                      ") cannot hold the song's " + avcodec_get_name(id) +
                      " audio; name an encoder with --audio-codec");
    audioStream_ = avformat_new_stream(output_.get(), nullptr);
    if (!audioStream_ || avcodec_parameters_copy(audioStream_->codecpar, settings.copiedAudio) < 0)
        throw std::bad_alloc();
    audioStream_->codecpar->codec_tag = 0;  // the container's own tag for the codec
    audioStream_->time_base = settings.copiedTimeBase;
    copiedTimeBase_ = settings.copiedTimeBase;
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

void VideoWriter::copyAudio(ffmpeg::Packet packet) {
    submit(nullptr, false, std::move(packet));
}

uint32_t *VideoWriter::pictureToDraw() {
    AVFrame *picture = next_.get();
    if (!picture->buf[0]) {
        picture->buf[0] = av_buffer_pool_get(picturePool_.get());
        if (!picture->buf[0]) throw std::bad_alloc();
        picture->data[0] = picture->buf[0]->data;
        picture->linesize[0] = width_ * 4;
        picture->format = AV_PIX_FMT_BGR0;
        picture->width = width_;
        picture->height = height_;
    }
    return reinterpret_cast<uint32_t *>(picture->data[0]);
}

// Encoders of our own pixel format get a reference to the picture itself,
// the others its conversion. Either is kept as the last picture, so that a
// repeat is neither drawn nor converted again. With overlays, the module's
// own picture is kept instead, and each frame, a repeat too, has them drawn
// over it at its own time.
void VideoWriter::writePicture(bool mayRepeat) {
    if (overlay_) {
        av_frame_unref(drawn_.get());
        av_frame_move_ref(drawn_.get(), next_.get());
    } else if (converter_) {
        keep(converter_->convert(next_.get()));
    } else {
        av_frame_unref(last_.get());
        av_frame_move_ref(last_.get(), next_.get());
    }
    sendPicture(mayRepeat);
}

void VideoWriter::keep(const AVFrame *picture) {
    av_frame_unref(last_.get());
    if (av_frame_ref(last_.get(), picture) < 0) throw std::bad_alloc();
}

void VideoWriter::repeatPicture() {
    sendPicture(true);
}

void VideoWriter::sendPicture(bool mayRepeat) {
    if (overlay_) {
        const AVFrame *shown = overlay_->apply(drawn_.get(), pictures_, !mayRepeat);
        keep(converter_ ? converter_->convert(shown) : shown);
    }
    ffmpeg::Frame frame(av_frame_clone(last_.get()));
    if (!frame) throw std::bad_alloc();
    frame->pts = pictures_++;
    submit(std::move(frame), true);
    if (!mayRepeat) av_frame_unref(last_.get());
}

void VideoWriter::drawOver(std::unique_ptr<PictureOverlay> overlay) {
    overlay_ = std::move(overlay);
    drawn_.reset(av_frame_alloc());
    if (!drawn_) throw std::bad_alloc();
}

void VideoWriter::encodeAudioFrame(int samples) {
    AVFrame *frame = audioFrame_.get();
    if (av_frame_make_writable(frame) < 0) throw std::bad_alloc();
    const int frameSize = frame->nb_samples;
    // A short last frame is padded with silence where the encoder wants whole frames.
    const bool pad = samples < frameSize &&
                     !(audioEncoder_->codec->capabilities &
                       (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE));
    const int count = pad ? frameSize : samples;
    if (pad) {
        pendingLeft_.resize(frameSize);
        pendingRight_.resize(frameSize);
    }
    const uint8_t *in[2] = {reinterpret_cast<const uint8_t *>(pendingLeft_.data()),
                            reinterpret_cast<const uint8_t *>(pendingRight_.data())};
    frame->nb_samples = count;
    const int got = swr_convert(audioConverter_.get(), frame->data, count, in, count);
    if (got < 0) fail("cannot convert the soundtrack", got);
    frame->pts = audioSamples_;
    audioSamples_ += count;
    ffmpeg::Frame queued(av_frame_clone(frame));
    if (!queued) throw std::bad_alloc();
    submit(std::move(queued), false);
    frame->nb_samples = frameSize;
    pendingLeft_.erase(pendingLeft_.begin(), pendingLeft_.begin() + count);
    pendingRight_.erase(pendingRight_.begin(), pendingRight_.begin() + count);
}

// Appends 48 kHz samples, or with none the resampler's last ones, to the
// pending ones at the encoder's rate.
void VideoWriter::convertRate(const float *left, const float *right, int64_t count) {
    const int capacity = swr_get_out_samples(rateConverter_.get(), static_cast<int>(count));
    if (capacity <= 0) return;
    const size_t start = pendingLeft_.size();
    pendingLeft_.resize(start + capacity);
    pendingRight_.resize(start + capacity);
    uint8_t *out[2] = {reinterpret_cast<uint8_t *>(pendingLeft_.data() + start),
                       reinterpret_cast<uint8_t *>(pendingRight_.data() + start)};
    const uint8_t *in[2] = {reinterpret_cast<const uint8_t *>(left),
                            reinterpret_cast<const uint8_t *>(right)};
    const int got = swr_convert(rateConverter_.get(), out, capacity, left ? in : nullptr,
                                static_cast<int>(count));
    if (got < 0) fail("cannot convert the soundtrack", got);
    pendingLeft_.resize(start + got);
    pendingRight_.resize(start + got);
}

void VideoWriter::writeAudio(const float *left, const float *right, int64_t count) {
    if (!audioEncoder_) return;
    if (rateConverter_) {
        convertRate(left, right, count);
    } else {
        pendingLeft_.insert(pendingLeft_.end(), left, left + count);
        pendingRight_.insert(pendingRight_.end(), right, right + count);
    }
    encodeWholeFrames();
}

void VideoWriter::encodeWholeFrames() {
    const int frameSize = audioFrame_->nb_samples;
    while (static_cast<int>(pendingLeft_.size()) >= frameSize)
        encodeAudioFrame(frameSize);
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
