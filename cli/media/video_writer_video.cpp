// The writer's video stream: its encoder, and the pictures drawn, repeated
// and overlaid on their way to it.
#include "cli/media/video_writer.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "cli/media/encoder_choice.h"
#include "cli/media/ffmpeg_failure.h"
#include "cli/media/ffmpeg_log.h"
#include "cli/media/output_file.h"
#include "cli/media/whole_pixel_scale.h"
#include "cli/usage_failure.h"
#include "engine/audio_track.h"
#include "engine/failure.h"

using ffmpeg::fail;
using ffmpeg::failExplained;

namespace {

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

void VideoWriter::openVideo(int width, int height, const EncoderSettings &settings) {
    const AVCodec *codec = settings.videoCodec.empty()
                               ? usualVideoEncoder(output_->oformat, outputName_, width, height)
                               : chooseEncoder(settings.videoCodec, "--video-codec",
                                               AVMEDIA_TYPE_VIDEO, output_->oformat);
    if (!codec) throw Failure(outputName_ + ": FFmpeg has no video encoder for this output type");
    // A picture file is what its name says: image2 writes whatever it is
    // given, so a video codec's stream would be a "still.png" no program
    // can open.
    if (std::string(output_->oformat->name) == "image2") {
        const AVCodecID named = av_guess_codec(output_->oformat, nullptr, outputName_.c_str(),
                                               nullptr, AVMEDIA_TYPE_VIDEO);
        if (named != AV_CODEC_ID_NONE && named != codec->id)
            throw UsageFailure(outputName_ + ": its pictures are " + avcodec_get_name(named) +
                               ", not " + codec->name + "; give a video's name for " + codec->name);
    }
    videoEncoder_.reset(avcodec_alloc_context3(codec));
    if (!videoEncoder_) throw std::bad_alloc();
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
        // CRF 18: the drawn rows within 6 levels of the stills beside the
        // sharp edges of the black ones, at 640x360 too (20 left 6.5).
        av_dict_set(&options, "preset", "fast", 0);
        if (!byRate) av_dict_set(&options, "crf", "18", 0);
        if (!settings.profile.empty())
            av_dict_set(&options, "profile", settings.profile.c_str(), 0);
    } else if (std::string(codec->name) == "libx265") {
        // x265 tells of its settings on standard error unless asked not to.
        av_dict_set(&options, "x265-params", "log-level=error", 0);
    } else if (std::string(codec->name) == "libsvtav1") {
        // Preset 7 at CRF 32: luma within 0.25 dB of VP9's at CRF 32 from
        // 1280x720 up, files as large on busy music and up to 63 % larger on
        // quiet music, 1.0 to 1.6 times the song's length at 1280x720
        // (docs/performance.md); the faster presets needed half as much again
        // for VP9's luma beside the sharp edges of the black rows. SVT-AV1
        // tells of its settings on standard error unless asked to keep to
        // errors.
        setenv("SVT_LOG", "1", 0);
        av_dict_set(&options, "preset", "7", 0);
        if (!byRate) av_dict_set(&options, "crf", "32", 0);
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
    scale_ = settings.pixelScale;
    picturePool_.reset(
        av_buffer_pool_init(static_cast<size_t>(width) * height * 4, av_buffer_allocz));
    next_.reset(av_frame_alloc());
    last_.reset(av_frame_alloc());
    if (!picturePool_ || !next_ || !last_) throw std::bad_alloc();
    if (scale_ > 1) {
        drawnPool_.reset(av_buffer_pool_init(static_cast<size_t>(drawnWidth()) * drawnHeight() * 4,
                                             av_buffer_allocz));
        drawnSmall_.reset(av_frame_alloc());
        if (!drawnPool_ || !drawnSmall_) throw std::bad_alloc();
    }
    // The converter scales the picture up as it converts it, in one pass:
    // a quarter of the work of converting the whole picture, at scale 2.
    if (encoder->pix_fmt != AV_PIX_FMT_BGR0) convertFrom(drawnWidth(), drawnHeight());
}

void VideoWriter::convertFrom(int width, int height) {
    const AVCodecContext *encoder = videoEncoder_.get();
    converter_ =
        std::make_unique<PictureConverter>(width, height, width_, height_, encoder->pix_fmt,
                                           encoder->colorspace, encoder->color_range);
}

namespace {

// A BGR0 picture of width x height in a buffer from `pool`.
void takeFromPool(AVFrame *picture, AVBufferPool *pool, int width, int height) {
    picture->buf[0] = av_buffer_pool_get(pool);
    if (!picture->buf[0]) throw std::bad_alloc();
    picture->data[0] = picture->buf[0]->data;
    picture->linesize[0] = width * 4;
    picture->format = AV_PIX_FMT_BGR0;
    picture->width = width;
    picture->height = height;
}

}  // namespace

uint32_t *VideoWriter::pictureToDraw() {
    // Scaled up, the picture is drawn in a buffer of its own, which keeps
    // it from one picture to the next.
    AVFrame *picture = drawnSmall_ ? drawnSmall_.get() : next_.get();
    if (!picture->buf[0])
        takeFromPool(picture, drawnSmall_ ? drawnPool_.get() : picturePool_.get(), drawnWidth(),
                     drawnHeight());
    return reinterpret_cast<uint32_t *>(picture->data[0]);
}

void VideoWriter::scalePictureUp() {
    if (!next_->buf[0]) takeFromPool(next_.get(), picturePool_.get(), width_, height_);
    scaleByWholePixels(reinterpret_cast<const uint32_t *>(drawnSmall_->data[0]), drawnWidth(),
                       drawnHeight(), drawnSmall_->linesize[0] / 4, scale_,
                       reinterpret_cast<uint32_t *>(next_->data[0]), next_->linesize[0] / 4);
}

// Encoders of our own pixel format get a reference to the picture itself,
// the others its conversion. Either is kept as the last picture, so that a
// repeat is neither drawn nor converted again. With overlays, the module's
// own picture is kept instead, and each frame, a repeat too, has them drawn
// over it at its own time.
void VideoWriter::writePicture(bool mayRepeat) {
    if (scalesWholly()) scalePictureUp();
    if (overlay_) {
        av_frame_unref(drawn_.get());
        av_frame_move_ref(drawn_.get(), next_.get());
    } else if (converter_) {
        keep(converter_->convert(drawnSmall_ ? drawnSmall_.get() : next_.get()));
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
    // Overlays are drawn at the video's size, over the picture scaled up,
    // which the converter then takes as it is.
    if (drawnSmall_ && converter_) convertFrom(width_, height_);
}
