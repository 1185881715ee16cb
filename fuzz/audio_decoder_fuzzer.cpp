// libFuzzer target: fuzzed bytes as an audio file, through the decoding and
// analysis that quivelle render uses. The outcome is a Failure with a
// message or a track whose frames analyse; never a crash or a hang.
//
// Coverage of our own code is reached by tiny inputs, so libFuzzer alone
// would shrink towards them. What breaks decoders' users is streams whose
// channels, rate or sample format change midway: FFmpeg decodes the input
// once more here, and each change from one such format to another, and
// each format met, counts as coverage of its own.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include "cli/media/audio_decoder.h"
#include "engine/band_analyzer.h"
#include "engine/failure.h"

namespace {

__attribute__((used, section("__libfuzzer_extra_counters"))) uint8_t formatCounters[4096];

// Channels (up to 8), a rate class and the sample format, in 8 bits.
unsigned formatKey(const AVFrame *frame) {
    const int rate = frame->sample_rate;
    const unsigned rateClass = rate < 8000 ? 0 : rate < 22050 ? 1 : rate < 44100 ? 2 : 3;
    return (std::min(frame->ch_layout.nb_channels, 8) & 7) | rateClass << 3 |
           (static_cast<unsigned>(frame->format) & 7) << 5;
}

void countFormats(const std::string &path) {
    AVFormatContext *input = nullptr;
    if (avformat_open_input(&input, path.c_str(), nullptr, nullptr) < 0) return;
    const AVCodec *codec = nullptr;
    const int index = avformat_find_stream_info(input, nullptr) < 0
                          ? -1
                          : av_find_best_stream(input, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    AVCodecContext *decoder = index >= 0 && codec ? avcodec_alloc_context3(codec) : nullptr;
    if (decoder && (avcodec_parameters_to_context(decoder, input->streams[index]->codecpar) < 0 ||
                    avcodec_open2(decoder, codec, nullptr) < 0))
        avcodec_free_context(&decoder);
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    int previous = -1;
    for (int packets = 0; decoder && packets < 2000 && av_read_frame(input, packet) >= 0;
         packets++) {
        if (packet->stream_index == index && avcodec_send_packet(decoder, packet) >= 0)
            while (avcodec_receive_frame(decoder, frame) >= 0) {
                const int key = static_cast<int>(formatKey(frame));
                formatCounters[key]++;
                // Transitions fill the rest of the counters.
                if (previous >= 0 && previous != key)
                    formatCounters[256 + (previous * 256 + key) % 3840]++;
                previous = key;
            }
        av_packet_unref(packet);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&input);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    av_log_set_level(AV_LOG_QUIET);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // A file in memory that the decoder opens by name like any other.
    const int file = memfd_create("fuzzed-audio", 0);
    if (file < 0) return 0;
    for (size_t written = 0; written < size;) {
        const ssize_t got = write(file, data + written, size - written);
        if (got <= 0) break;
        written += static_cast<size_t>(got);
    }
    const std::string path = "/proc/self/fd/" + std::to_string(file);
    countFormats(path);
    try {
        const AudioTrack track = decodeAudioFile(path);
        if (track.left.size() != track.right.size() || track.left.empty()) __builtin_trap();
        BandAnalyzer analyzer;
        auto frame = std::make_unique<FrameData>();
        for (int64_t at = 0; at <= track.sampleCount();
             at += std::max<int64_t>(1, track.sampleCount() / 8))
            analyzer.analyze(track, at, 0, frame.get());
    } catch (const Failure &failure) {
        if (std::string(failure.what()).empty()) __builtin_trap();
    }
    close(file);
    return 0;
}
