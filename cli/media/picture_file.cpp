/*
 * Turns a picture, from a file on disk or from bytes in memory, into one decoded frame. Both ways
 * in wrap their source in an AVIOContext and meet in firstPicture, which demuxes up to the first
 * video packet and hands it to decodePacket. That one decodes it under the pixel limit and words
 * the refusal, partly from what FFmpeg logged.
 */
#include "cli/media/picture_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "cli/media/confined_input.h"
#include "cli/media/ffmpeg_log.h"
#include "engine/failure.h"
#include "engine/file_check.h"

namespace {

// Decimal megabytes: 64000000 bytes read as "64.0 MB".
std::string megabytes(int64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
    return text;
}

// A decoder told of a picture beyond max_pixels says its size only in its
// log ("Picture size 16000x16000 exceeds ..."); the message gives it when
// it is there.
[[noreturn]] void refuseTooLarge(const std::string &what) {
    // Both stay 0 where the log gives no size, and the message then leaves it out; "size
    // 16000x16000" puts "16000x16000 " before "larger".
    unsigned width = 0, height = 0;
    const std::string said = ffmpeg::lastLoggedError();
    if (const char *size = std::strstr(said.c_str(), "size "))
        std::sscanf(size, "size %ux%u", &width, &height);
    const std::string shown =
        width > 0 ? std::to_string(width) + "x" + std::to_string(height) + " " : "";
    // The division gives 36, from maxPicturePixels; the 6000x6000 is written out and has to change
    // with it.
    throw Failure(what + ": the picture is " + shown + "larger than the " +
                  std::to_string(maxPicturePixels / 1000000) +
                  " megapixels (6000x6000) a cover or logo may have");
}

ffmpeg::Frame decodePacket(const AVCodecParameters *codec, const AVPacket &packet,
                           const std::string &what) {
    const AVCodec *decoder = avcodec_find_decoder(codec->codec_id);
    if (!decoder) throw Failure(what + ": FFmpeg has no decoder for its picture");
    ffmpeg::CodecContext context(avcodec_alloc_context3(decoder));
    ffmpeg::Frame frame(av_frame_alloc());
    if (!context || !frame) throw std::bad_alloc();
    int error = avcodec_parameters_to_context(context.get(), codec);
    // FFmpeg's own limit, checked by each decoder from the picture's
    // header before it allocates the picture.
    context->max_pixels = maxPicturePixels;
    // Forgotten first, so that the error looked up below comes from this picture and not from an
    // earlier one.
    ffmpeg::forgetLog();
    if (error >= 0) error = avcodec_open2(context.get(), decoder, nullptr);
    if (error >= 0) error = avcodec_send_packet(context.get(), &packet);
    // A null packet starts draining: a decoder that holds frames back for more input then gives up
    // its picture.
    if (error >= 0) error = avcodec_send_packet(context.get(), nullptr);
    if (error >= 0) error = avcodec_receive_frame(context.get(), frame.get());
    if (error == AVERROR(ENOMEM)) throw std::bad_alloc();
    // The error code does not tell this limit from other decoding errors, so the log's wording
    // decides.
    if (error < 0 && ffmpeg::lastLoggedError().find("max pixel") != std::string::npos)
        refuseTooLarge(what);
    if (error < 0)
        throw Failure(what + ": its picture does not decode: " + ffmpeg::errorText(error));
    return frame;
}

// The first picture of what `io` reads, through a demuxer that opens
// nothing else.
ffmpeg::Frame firstPicture(AVIOContext *io, const std::string &name, const std::string &what) {
    ffmpeg::InputFormat input;
    const int opened = openConfinedInput(io, name, AVIOInterruptCB{}, &input);
    // Asked before the result is looked at, so that this refusal comes ahead of the general
    // message; asked again after each read, as a demuxer may open further sources only then.
    refuseNestedSources(what, "a picture");
    if (opened < 0)
        throw Failure(what + ": not a picture FFmpeg can read (" + ffmpeg::errorText(opened) + ")");
    ffmpeg::Packet packet(av_packet_alloc());
    if (!packet) throw std::bad_alloc();
    for (;;) {
        const int read = av_read_frame(input.get(), packet.get());
        refuseNestedSources(what, "a picture");
        if (read < 0)
            throw Failure(what + ": " +
                          (read == AVERROR_EOF ? "holds no picture" : ffmpeg::errorText(read)));
        const AVStream *stream = input->streams[packet->stream_index];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
            return decodePacket(stream->codecpar, *packet, what);
        // The same packet is filled again by the next read, so what it refers to is released
        // first.
        av_packet_unref(packet.get());
    }
}

// Bytes in memory, read as a file would be.
struct MemoryFile {
    const uint8_t *data;
    int64_t size, at = 0;

    // Gives at most what is left: 10000 bytes asked for 4096 at a time come as 4096, 4096 and
    // 1808, then AVERROR_EOF.
    static int read(void *opaque, uint8_t *buffer, int wanted) {
        auto *file = static_cast<MemoryFile *>(opaque);
        const int64_t count = std::min<int64_t>(wanted, file->size - file->at);
        if (count <= 0) return AVERROR_EOF;
        std::memcpy(buffer, file->data + file->at, static_cast<size_t>(count));
        file->at += count;
        return static_cast<int>(count);
    }

    static int64_t seek(void *opaque, int64_t offset, int whence) {
        auto *file = static_cast<MemoryFile *>(opaque);
        // A question about the size, which must not move the position.
        if (whence == AVSEEK_SIZE) return file->size;
        // The mask drops flags, such as AVSEEK_FORCE, that may come along in whence.
        const int64_t base = (whence & 3) == SEEK_CUR   ? file->at
                             : (whence & 3) == SEEK_END ? file->size
                                                        : 0;
        // The end itself is a valid position, where the next read gives AVERROR_EOF; a refused
        // seek leaves `at` as it was.
        if (base + offset < 0 || base + offset > file->size) return AVERROR(EINVAL);
        return file->at = base + offset;
    }
};

// An AVIOContext of our own, with the buffer it reads through.
struct MemoryIOFreer {
    void operator()(AVIOContext *context) const {
        // Freed through the context, as FFmpeg may have replaced the buffer it was given, and
        // avio_context_free leaves the buffer alone.
        av_freep(&context->buffer);
        avio_context_free(&context);
    }
};

}  // namespace

ffmpeg::Frame decodePictureBytes(std::string_view bytes, const std::string &what) {
    // Declared before `io`, which keeps its address, so that it outlives the context.
    MemoryFile file{reinterpret_cast<const uint8_t *>(bytes.data()),
                    static_cast<int64_t>(bytes.size())};
    constexpr int bufferSize = 4096;
    auto *buffer = static_cast<unsigned char *>(av_malloc(bufferSize));
    if (!buffer) throw std::bad_alloc();
    const std::unique_ptr<AVIOContext, MemoryIOFreer> io(avio_alloc_context(
        buffer, bufferSize, 0, &file, MemoryFile::read, nullptr, MemoryFile::seek));
    if (!io) {
        // No context took the buffer over, so it is still freed here.
        av_free(buffer);
        throw std::bad_alloc();
    }
    // No name to probe by: only the bytes say what the picture is.
    return firstPicture(io.get(), "picture", what);
}

ffmpeg::Frame readPictureFile(const std::filesystem::path &path) {
    const std::string name = path.string();
    const std::string problem = regularFileProblem(path);
    if (!problem.empty()) throw Failure((name.empty() ? "\"\"" : name) + ": " + problem);
    // Checked before opening, so an oversized file is refused unread; exactly maxPictureBytes
    // still passes.
    std::error_code error;
    const auto bytes = static_cast<int64_t>(std::filesystem::file_size(path, error));
    if (!error && bytes > maxPictureBytes)
        throw Failure(name + ": a picture file of " + megabytes(bytes) + ", more than the " +
                      megabytes(maxPictureBytes) + " a cover or logo may have");
    // "file:" keeps a name such as "pipe:0" or "http://..." a file's name.
    AVIOContext *opened = nullptr;
    const int result =
        avio_open2(&opened, ("file:" + name).c_str(), AVIO_FLAG_READ, nullptr, nullptr);
    if (result < 0) throw Failure(name + ": cannot be opened (" + ffmpeg::errorText(result) + ")");
    const ffmpeg::IOContext io(opened);
    return firstPicture(io.get(), name, name);
}
