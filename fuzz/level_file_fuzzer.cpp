// libFuzzer target: the trace's level-file reading, on fuzzed bytes as a
// file. Whole frames come out; a partial one is a Failure, never a crash.
#include <stdio.h>

#include "cli/level_file.h"
#include "engine/failure.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FILE *stream =
        size ? fmemopen(const_cast<uint8_t *>(data), size, "rb") : fopen("/dev/null", "rb");
    if (!stream) return 0;
    FrameData frame;
    size_t frames = 0;
    try {
        LevelFile levels(stream, "fuzzed input");
        while (levels.next(&frame))
            frames++;
        if (size % 512 != 0) __builtin_trap();  // a partial frame must not pass silently
    } catch (const Failure &) {
        if (size % 512 == 0) __builtin_trap();
    }
    if (frames != size / 512) __builtin_trap();
    fclose(stream);
    return 0;
}
