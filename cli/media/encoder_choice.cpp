#include "cli/media/encoder_choice.h"

#include <string_view>

#include "cli/usage_failure.h"
#include "engine/audio_track.h"
#include "engine/failure.h"

namespace {

bool listHas(const AVPixelFormat *list, AVPixelFormat wanted) {
    for (; list && *list != AV_PIX_FMT_NONE; list++)
        if (*list == wanted) return true;
    return false;
}

// Muxers that take only some pictures or sounds of the codecs they hold,
// and say so only once they are started: the form each takes. YUV4MPEG
// takes planar YUV, and 4:4:4 keeps every row's own colour.
constexpr MuxerNeeds muxerNeeds[] = {
    {"yuv4mpegpipe", AV_PIX_FMT_YUV444P, 0}, {"filmstrip", AV_PIX_FMT_RGBA, 0},
    {"mxf", AV_PIX_FMT_NONE, 48000},         {"mxf_d10", AV_PIX_FMT_NONE, 48000},
    {"mxf_opatom", AV_PIX_FMT_NONE, 48000},  {"roq", AV_PIX_FMT_NONE, 22050},
};

}  // namespace

const MuxerNeeds *needsOf(const AVOutputFormat *format) {
    for (const MuxerNeeds &needs : muxerNeeds)
        if (std::string_view(format->name) == needs.muxer) return &needs;
    return nullptr;
}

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

int chooseSampleRate(const AVCodec *codec, int wanted) {
    if (wanted <= 0) wanted = AudioTrack::sampleRate;
    if (!codec->supported_samplerates) return wanted;
    for (const int *rate = codec->supported_samplerates; *rate; rate++)
        if (*rate == wanted) return wanted;
    for (const int *rate = codec->supported_samplerates; *rate; rate++)
        if (*rate == AudioTrack::sampleRate) return *rate;
    return codec->supported_samplerates[0];
}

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
        throw UsageFailure(option + " " + name + ": FFmpeg has no such " +
                           (type == AVMEDIA_TYPE_VIDEO ? "video" : "audio") + " encoder");
    return codec;
}

// For WebM, AV1 from SVT-AV1, which encodes 1280x720 at 60 fps faster
// than real time with files no larger than VP9's at the same luma quality,
// and which every current browser plays. SVT-AV1 takes no picture smaller
// than 64x64: those, and an FFmpeg without it, keep VP9.
const AVCodec *usualVideoEncoder(const AVOutputFormat *format, const std::string &name, int width,
                                 int height) {
    const AVCodecID usual =
        av_guess_codec(format, nullptr, name.c_str(), nullptr, AVMEDIA_TYPE_VIDEO);
    if (usual == AV_CODEC_ID_VP9 && width >= 64 && height >= 64)
        if (const AVCodec *av1 = avcodec_find_encoder_by_name("libsvtav1")) return av1;
    return avcodec_find_encoder(usual);
}
