/*
 * Converts float sound to stereo through one swresample context, kept between calls so that
 * consecutive blocks join smoothly. A changed rate or channel count replaces it, discarding what
 * the old one still held.
 */
#include "player_audio/resampler.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

Resampler::~Resampler() {
    swr_free(&context_);
}

bool Resampler::convert(const float *interleaved, int frames, int rate, int channels,
                        SoundFeed *feed) {
    if (rate != rate_ || channels != channels_) {
        swr_free(&context_);
        AVChannelLayout in, out = AV_CHANNEL_LAYOUT_STEREO;
        av_channel_layout_default(&in, channels);
        const bool made =
            swr_alloc_set_opts2(&context_, &out, AV_SAMPLE_FMT_FLT, AudioTrack::sampleRate, &in,
                                AV_SAMPLE_FMT_FLT, rate, 0, nullptr) >= 0 &&
            swr_init(context_) >= 0;
        av_channel_layout_uninit(&in);
        if (!made) {
            swr_free(&context_);
            // Zeros make the next call build afresh; with the old pair kept, a return to that
            // format would use a null context.
            rate_ = channels_ = 0;
            return false;
        }
        rate_ = rate;
        channels_ = channels;
    }
    // An upper bound that includes buffered input: 441 frames at 44.1 kHz need room for about 480.
    const int room = swr_get_out_samples(context_, frames);
    if (room <= 0) return true;
    out_.resize(2 * static_cast<size_t>(room));
    auto *to = reinterpret_cast<uint8_t *>(out_.data());
    const auto *from = reinterpret_cast<const uint8_t *>(interleaved);
    const int made = swr_convert(context_, &to, room, &from, frames);
    if (made < 0) return false;
    feed->append(out_.data(), made);
    return true;
}
