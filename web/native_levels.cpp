// For the page's tests: the levels the native build's analysis gives a
// track, to be compared byte for byte with what the page's WebAssembly gives
// the same samples.
//
//   native_levels SAMPLES CALLS > LEVELS
//
// SAMPLES holds N float32 samples (little-endian, 48 kHz) of the left
// channel, then N of the right; LEVELS gets CALLS x 512 bytes
// (engine/level_record.h).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "engine/level_record.h"

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: native_levels SAMPLES CALLS > LEVELS\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary | std::ios::ate);
    const std::streamsize size = in ? static_cast<std::streamsize>(in.tellg()) : -1;
    AudioTrack track;
    const size_t count = size > 0 ? static_cast<size_t>(size) / 8 : 0;
    track.left.resize(count);
    track.right.resize(count);
    in.seekg(0);
    in.read(reinterpret_cast<char *>(track.left.data()), static_cast<std::streamsize>(count * 4));
    in.read(reinterpret_cast<char *>(track.right.data()), static_cast<std::streamsize>(count * 4));
    if (size < 0 || size % 8 != 0 || !in) {
        std::fprintf(stderr, "native_levels: %s: cannot read two channels of float32\n", argv[1]);
        return 1;
    }
    const std::vector<uint8_t> levels = recordLevels(track, std::atoi(argv[2]));
    return std::fwrite(levels.data(), 1, levels.size(), stdout) == levels.size() ? 0 : 1;
}
