// libFuzzer target: fuzzed bytes as an audio file, through the decoding and
// analysis that quivelle render uses. The outcome is a Failure with a
// message or a track whose frames analyse; never a crash or a hang.
#include <sys/mman.h>
#include <unistd.h>

#include <memory>
#include <string>

extern "C" {
#include <libavutil/log.h>
}

#include "cli/media/audio_decoder.h"
#include "engine/band_analyzer.h"
#include "engine/failure.h"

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
