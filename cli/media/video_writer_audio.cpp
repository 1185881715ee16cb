// The writer's soundtrack: encoded from the song's samples, at the rate
// and in the frames its encoder takes, or copied packet by packet.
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
#include "engine/audio_track.h"
#include "engine/failure.h"

using ffmpeg::fail;
using ffmpeg::failExplained;

// Stereo float samples at 48 kHz pass through rateConverter_ if the encoder runs at another rate,
// then gather in pendingLeft_ and pendingRight_, which are kept equally long. As soon as a whole
// frame is pending it is converted to the encoder's sample format and handed on through submit();
// finish() drains the resampler and sends the short remainder. The constructor calls at most one
// of the two opening functions, before the header is written, since each adds a stream to output_.
// Copying leaves audioEncoder_ null, so writeAudio() then does nothing and the soundtrack comes in
// through copyAudio().
void VideoWriter::openAudio(const EncoderSettings &settings) {
    const AVCodec *codec =
        chooseEncoder(settings.audioCodec, "--audio-codec", AVMEDIA_TYPE_AUDIO, output_->oformat);
    if (!codec) throw Failure(outputName_ + ": FFmpeg has no audio encoder for this output type");
    // An encoder may refuse the bit rate at the song's own rate (Vorbis at
    // 8 kHz takes far less than 192 kb/s): then the soundtrack is 48 kHz.
    const MuxerNeeds *needs = needsOf(output_->oformat);
    // A rate the muxer needs goes before the song's own.
    const int songRate = chooseSampleRate(
        codec, needs && needs->sampleRate ? needs->sampleRate : settings.audioSampleRate);
    int error = 0;
    for (const int rate : {songRate, AudioTrack::sampleRate}) {
        // Each try gets a fresh context, and the reset frees the one whose opening failed.
        audioEncoder_.reset(avcodec_alloc_context3(codec));
        if (!audioEncoder_) throw std::bad_alloc();
        AVCodecContext *encoder = audioEncoder_.get();
        encoder->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
        encoder->sample_rate = rate;
        // One tick is one sample, so a frame's pts is simply the number of samples before it.
        encoder->time_base = AVRational{1, encoder->sample_rate};
        av_channel_layout_default(&encoder->ch_layout, 2);
        encoder->bit_rate = settings.audioBitrate > 0 ? settings.audioBitrate : 192000;
        // Such containers keep the codec's set-up data in their header rather than in the packets;
        // the flag counts only if set before the encoder is opened.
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
    // Only a proposal: writing the header may change it, which is why writePacket() rescales each
    // packet's times.
    audioStream_->time_base = encoder->time_base;
    avcodec_parameters_from_context(audioStream_->codecpar, encoder);

    const auto converter = [&](AVSampleFormat format, int inputRate) {
        SwrContext *made = nullptr;
        int error =
            swr_alloc_set_opts2(&made, &encoder->ch_layout, format, encoder->sample_rate,
                                &encoder->ch_layout, AV_SAMPLE_FMT_FLTP, inputRate, 0, nullptr);
        if (error >= 0) error = swr_init(made);
        // Owned before the error is checked, so that a converter whose set-up failed is freed when
        // fail() throws.
        ffmpeg::Resampler owned(made);
        if (error < 0) fail("cannot convert the soundtrack for " + std::string(codec->name), error);
        return owned;
    };
    if (encoder->sample_rate != AudioTrack::sampleRate)
        rateConverter_ = converter(AV_SAMPLE_FMT_FLTP, AudioTrack::sampleRate);
    // Its input is already at the encoder's rate, so it changes the sample format alone and gives
    // one sample out for each one in.
    audioConverter_ = converter(encoder->sample_fmt, encoder->sample_rate);

    audioFrame_.reset(av_frame_alloc());
    if (!audioFrame_) throw std::bad_alloc();
    audioFrame_->format = encoder->sample_fmt;
    audioFrame_->sample_rate = encoder->sample_rate;
    av_channel_layout_copy(&audioFrame_->ch_layout, &encoder->ch_layout);
    // A frame_size of 0 means that the encoder takes frames of any length; 1024 is then the size
    // used.
    audioFrame_->nb_samples = encoder->frame_size > 0 ? encoder->frame_size : 1024;
    if (av_frame_get_buffer(audioFrame_.get(), 0) < 0) throw std::bad_alloc();
}

// The song's packets go into the output as they are, where the container
// can hold their codec.
void VideoWriter::openCopiedAudio(const EncoderSettings &settings) {
    if (!settings.copiedAudio)
        throw Failure("--audio-codec copy needs a song to copy the soundtrack from");
    const AVCodecID id = settings.copiedAudio->codec_id;
    // Only a plain no is refused: a negative answer, where the muxer cannot tell, is let through.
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

void VideoWriter::copyAudio(ffmpeg::Packet packet) {
    // The packet must not be null: a job with neither frame nor packet means the end.
    submit(nullptr, false, std::move(packet));
}

// Takes `samples` from the front of the pending ones, which must hold that many; it may be no more
// than the frame's size.
void VideoWriter::encodeAudioFrame(int samples) {
    AVFrame *frame = audioFrame_.get();
    // The clone queued last time may still share this buffer with the encoding thread; if so, the
    // frame gets a new one here instead of overwriting sound not yet encoded.
    if (av_frame_make_writable(frame) < 0) throw std::bad_alloc();
    const int frameSize = frame->nb_samples;
    // A short last frame is padded with silence where the encoder wants whole frames.
    const bool pad = samples < frameSize &&
                     !(audioEncoder_->codec->capabilities &
                       (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE));
    const int count = pad ? frameSize : samples;
    // With frames of 1024 and 300 samples left, the resize adds 724 zeros, and the erasing below
    // can then take the full 1024.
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
    // The clone shares the samples but has its own nb_samples and pts, so restoring the size below
    // does not touch it.
    ffmpeg::Frame queued(av_frame_clone(frame));
    if (!queued) throw std::bad_alloc();
    submit(std::move(queued), false);
    // encodeWholeFrames() reads the frame size from here, and a new buffer is allocated by it, so
    // a short last frame must not leave its own count behind.
    frame->nb_samples = frameSize;
    pendingLeft_.erase(pendingLeft_.begin(), pendingLeft_.begin() + count);
    pendingRight_.erase(pendingRight_.begin(), pendingRight_.begin() + count);
}

// Appends 48 kHz samples, or with none the resampler's last ones, to the
// pending ones at the encoder's rate.
void VideoWriter::convertRate(const float *left, const float *right, int64_t count) {
    // An upper bound that includes what the resampler still holds from earlier calls.
    const int capacity = swr_get_out_samples(rateConverter_.get(), static_cast<int>(count));
    if (capacity <= 0) return;
    const size_t start = pendingLeft_.size();
    pendingLeft_.resize(start + capacity);
    pendingRight_.resize(start + capacity);
    // Taken after the resizing, which may move the vectors' memory.
    uint8_t *out[2] = {reinterpret_cast<uint8_t *>(pendingLeft_.data() + start),
                       reinterpret_cast<uint8_t *>(pendingRight_.data() + start)};
    const uint8_t *in[2] = {reinterpret_cast<const uint8_t *>(left),
                            reinterpret_cast<const uint8_t *>(right)};
    // Null input tells the resampler to give out the tail it has held back.
    const int got = swr_convert(rateConverter_.get(), out, capacity, left ? in : nullptr,
                                static_cast<int>(count));
    if (got < 0) fail("cannot convert the soundtrack", got);
    // Cuts off the unused room, which would otherwise be heard as silence: with 1000 pending, room
    // for 960 and 941 received, 1941 remain.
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

// With 2500 samples pending and frames of 1024, two frames go out and 452 samples wait for the
// next call or for finish().
void VideoWriter::encodeWholeFrames() {
    const int frameSize = audioFrame_->nb_samples;
    while (static_cast<int>(pendingLeft_.size()) >= frameSize)
        encodeAudioFrame(frameSize);
}
