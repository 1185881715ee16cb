// Which encoder, pixel format and sound rate an output gets: the ones the
// user named, else the container's usual ones, within what its muxer takes
// (some take only some pictures or rates of the codecs they hold, and say
// so only once started) and what Debian's FFmpeg has.
#pragma once

#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

// The pixels or the sound rate `format`'s muxer alone takes, if any.
struct MuxerNeeds {
    const char *muxer;
    AVPixelFormat pixels;  // for raw pictures; NONE: any
    int sampleRate;        // 0: any
};
const MuxerNeeds *needsOf(const AVOutputFormat *format);

// Encoders that take our pixels as they are get them unconverted, unless
// the muxer takes another form; lossless image codecs get the closest RGB
// form; video codecs get yuv420p, which every player can show.
AVPixelFormat choosePixelFormat(const AVCodec *codec, const AVOutputFormat *format);

// The song's own rate where the encoder takes it, else 48 kHz (or, should
// the encoder not take that either, its first).
int chooseSampleRate(const AVCodec *codec, int wanted);

// The encoder named (`option` names the option, for the error), else the
// container's usual one; where FFmpeg lacks that one (3GP's AMR in
// Debian's), the first of the common encoders the container takes. Null
// when there is none.
const AVCodec *chooseEncoder(const std::string &name, const std::string &option, AVMediaType type,
                             const AVOutputFormat *format);

// The encoder a container gets without --video-codec, for pictures of
// width x height (`name`, the output's, as FFmpeg guesses codecs by it).
const AVCodec *usualVideoEncoder(const AVOutputFormat *format, const std::string &name, int width,
                                 int height);
