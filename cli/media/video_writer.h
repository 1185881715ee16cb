// Encodes pictures and, where the container takes it, the soundtrack into
// one output through libavformat: the muxer follows the output's name (or a
// muxer named outright), each stream gets its container's usual codec
// (H.264 + AAC for .mp4 and .mov, VP9 + Opus for .webm, PNG for images).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cli/media/ffmpeg_handles.h"
#include "cli/media/output_type.h"
#include "cli/media/picture_converter.h"
#include "cli/media/picture_overlay.h"

// How pictures and sound are encoded, in FFmpeg's terms. Empty fields take
// the container's usual encoder with quivelle's settings for it (H.264 at
// CRF 18 with the fast preset, VP9 at CRF 32, audio at 192 kb/s).
struct EncoderSettings {
    AVRational frameRate{60, 1};
    std::string videoCodec;  // any FFmpeg video encoder, by name
    std::string audioCodec;  // any FFmpeg audio encoder, by name, or "copy"
    // With "copy", the song's own audio stream, whose packets copyAudio() takes.
    const AVCodecParameters *copiedAudio = nullptr;
    AVRational copiedTimeBase{1, 1};
    std::string crf;
    std::string preset;
    int64_t videoBitrate = 0;  // bits a second
    int64_t audioBitrate = 0;
    int audioSampleRate = 0;  // the song's own, kept where the encoder takes it
    std::string profile;      // H.264's, such as high; empty: the encoder's choice
    int keyframeEvery = 0;    // pictures from one keyframe to the next; 0: two seconds
    std::vector<std::pair<std::string, std::string>> tags;  // such as title, artist
    // Pictures drawn at 1/N of the size, each pixel written as an N x N
    // square: with N = 2 the black rows stay two rows tall, and each 4:2:0
    // chroma sample covers one kind of row.
    int pixelScale = 1;
};

// Encoding runs on a thread of its own, so that the next picture is drawn
// and converted while the last ones are encoded: once the header is
// written, every call into the encoders and the muxer happens there, and a
// failure there is thrown from the next call here. Only the null muxer's
// frames, which need no encoding, are written on the caller's thread.
class VideoWriter {
  public:
    // Writes `type` to `path` (for a sequence a file-name pattern, - for
    // standard output), choosing codecs as for `outputName`. Pictures are
    // width x height pixels with red in bits 16-23, green in 8-15 and blue
    // in 0-7.
    VideoWriter(const OutputType &type, const std::string &path, const std::string &outputName,
                int width, int height, const EncoderSettings &settings);
    ~VideoWriter();
    VideoWriter(const VideoWriter &) = delete;
    VideoWriter &operator=(const VideoWriter &) = delete;

    // Whether the soundtrack is encoded from samples (writeAudio) or, with
    // --audio-codec copy, copied (copyAudio).
    bool hasAudio() const { return audioEncoder_ != nullptr; }

    // The pixels of the next picture, drawnWidth() a row, rows drawnWidth()
    // apart, drawnHeight() of them, to draw in full: a buffer from a pool
    // that the encoder takes as it is, without a copy, where the pixel
    // scale is 1 (otherwise scaled up into one). A buffer new to the pool
    // is black; a reused one still holds the picture last drawn in it.
    uint32_t *pictureToDraw();
    int drawnWidth() const { return width_ / scale_; }
    int drawnHeight() const { return height_ / scale_; }
    // Numbers the pictures from frame `index` of the video: a still of a
    // later moment is that frame, and its overlays show what that frame's
    // show (how far the progress bar has come). Before any picture.
    void numberFrom(int64_t index) { pictures_ = index; }
    // From the next picture on, draws `overlay` over every picture written.
    void drawOver(std::unique_ptr<PictureOverlay> overlay);
    // Whether a reused buffer's odd rows are as black as the picture drawn
    // in it left them: overlays are drawn over a picture in its own buffer,
    // unless it is scaled up into another first.
    bool keepsBlackRows() const { return !overlay_ || drawnSmall_; }
    // Writes the picture drawn in pictureToDraw(). Unless it `mayRepeat`, the
    // writer keeps none of it once the frame is written, so that its buffer
    // goes back to the pool, the next picture is drawn into the same memory
    // (still in cache), and overlays are drawn on it in place rather than
    // on a copy.
    void writePicture(bool mayRepeat);
    // Writes the last picture again (a frame between two of the module's
    // pictures), without drawing or copying it.
    void repeatPicture();
    // Whether a picture was written yet, which repeatPicture() can repeat.
    bool hasPicture() const { return last_ != nullptr; }
    // The next stretch of the soundtrack, 48 kHz stereo.
    void writeAudio(const float *left, const float *right, int64_t count);
    // The next packet of the copied soundtrack, its times in copiedTimeBase
    // from the start of the output.
    void copyAudio(ffmpeg::Packet packet);
    // Flushes the encoders and completes the file.
    void finish();

  private:
    struct Job {
        ffmpeg::Frame frame;  // null, with no packet either: flush the encoders and stop
        bool video;
        ffmpeg::Packet copied;  // a packet of the copied soundtrack
    };

    void openVideo(int width, int height, const EncoderSettings &settings);
    // A converter of BGR0 pictures of width x height to the encoder's.
    void convertFrom(int width, int height);
    // Whether the picture drawn at the pixel scale is scaled up on its own,
    // for overlays or for an encoder that takes it as it is.
    bool scalesWholly() const { return drawnSmall_ && (overlay_ || !converter_); }
    // Scales the picture drawn at the pixel scale up into next_.
    void scalePictureUp();
    // Makes `picture` the last one, to be encoded by the next repeat.
    void keep(const AVFrame *picture);
    void sendPicture(bool mayRepeat);
    void openAudio(const EncoderSettings &settings);
    void openCopiedAudio(const EncoderSettings &settings);
    void encodeAudioFrame(int samples);
    void encodeWholeFrames();
    void convertRate(const float *left, const float *right, int64_t count);
    // Sends `frame` (null: the end) to `encoder`, and writes every packet
    // it gives back.
    void encodeAndWrite(AVCodecContext *encoder, AVStream *stream, const AVFrame *frame);
    // Hands a frame (null: the end) to the encoding thread, waiting while
    // it is a few frames behind.
    void submit(ffmpeg::Frame frame, bool video, ffmpeg::Packet copied = nullptr);
    void writePacket(AVPacket *packet, AVRational timeBase, AVStream *stream);
    void encodeLoop();
    // Encodes or writes one job; false for the end.
    bool encode(Job job);
    void stopEncoding();

    std::string outputName_;       // the name the user gave, for messages
    ffmpeg::OutputFormat output_;  // freed, with its file, even when set-up fails
    ffmpeg::CodecContext videoEncoder_;
    AVStream *videoStream_ = nullptr;

    ffmpeg::BufferPool picturePool_;               // pictures of the video's size
    ffmpeg::BufferPool drawnPool_;                 // with a pixel scale, pictures as drawn
    ffmpeg::Frame drawnSmall_;                     // with a pixel scale, the picture drawn
    ffmpeg::Frame next_;                           // being drawn, from the pool
    ffmpeg::Frame last_;                           // the last written, as the encoder takes it
    std::unique_ptr<PictureConverter> converter_;  // to the encoder's format
    std::unique_ptr<PictureOverlay> overlay_;      // none: the pictures as drawn
    ffmpeg::Frame drawn_;                          // with overlays, the last picture drawn
    int64_t pictures_ = 0;
    int width_ = 0, height_ = 0;
    int scale_ = 1;

    ffmpeg::CodecContext audioEncoder_;
    AVStream *audioStream_ = nullptr;
    AVRational copiedTimeBase_{1, 1};
    ffmpeg::Resampler rateConverter_;   // 48 kHz to the encoder's rate, where it differs
    ffmpeg::Resampler audioConverter_;  // to the encoder's sample format
    ffmpeg::Frame audioFrame_;
    std::vector<float> pendingLeft_, pendingRight_;  // at the encoder's rate
    int64_t audioSamples_ = 0;

    ffmpeg::Packet packet_;

    // Jobs wait for the encoding thread in batches, so that it is woken
    // for several at a time; a few batches at most, as each picture holds
    // its buffer until it is encoded.
    static constexpr size_t batchedJobs = 4, queuedJobs = 8;
    std::thread encoding_;  // none for the null muxer's wrapped frames
    std::mutex mutex_;
    std::condition_variable jobsWaiting_, roomMade_;
    std::deque<Job> jobs_;
    bool encoderIdle_ = false;
    std::exception_ptr failure_;
    bool abandoned_ = false;  // stop without flushing: the output is dropped
};
