#include "cli/media/picture_file.h"

#include "engine/failure.h"

ffmpeg::Frame decodePicture(const AVCodecParameters *codec, const AVPacket &packet,
                            const std::string &what) {
    const AVCodec *decoder = avcodec_find_decoder(codec->codec_id);
    if (!decoder) throw Failure(what + ": FFmpeg has no decoder for its picture");
    ffmpeg::CodecContext context(avcodec_alloc_context3(decoder));
    ffmpeg::Frame frame(av_frame_alloc());
    if (!context || !frame) throw std::bad_alloc();
    int error = avcodec_parameters_to_context(context.get(), codec);
    if (error >= 0) error = avcodec_open2(context.get(), decoder, nullptr);
    if (error >= 0) error = avcodec_send_packet(context.get(), &packet);
    if (error >= 0) error = avcodec_send_packet(context.get(), nullptr);
    if (error >= 0) error = avcodec_receive_frame(context.get(), frame.get());
    if (error < 0)
        throw Failure(what + ": its picture does not decode: " + ffmpeg::errorText(error));
    return frame;
}

ffmpeg::Frame readPictureFile(const std::filesystem::path &path) {
    const std::string name = path.string();
    AVFormatContext *opened = nullptr;
    AVDictionary *options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "pattern_type", "none", 0);  // a % in the name is a %
    const int error = avformat_open_input(&opened, ("file:" + name).c_str(), nullptr, &options);
    av_dict_free(&options);
    if (error < 0) throw Failure(name + ": " + ffmpeg::errorText(error));
    const ffmpeg::InputFormat input(opened);
    ffmpeg::Packet packet(av_packet_alloc());
    if (!packet) throw std::bad_alloc();
    for (;;) {
        const int read = av_read_frame(input.get(), packet.get());
        if (read < 0)
            throw Failure(name + ": " +
                          (read == AVERROR_EOF ? "holds no picture" : ffmpeg::errorText(read)));
        const AVStream *stream = input->streams[packet->stream_index];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
            return decodePicture(stream->codecpar, *packet, name);
        av_packet_unref(packet.get());
    }
}
