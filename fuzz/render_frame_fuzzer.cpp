// libFuzzer target: renderFrame with fuzzed sizes, pitches and levels, mixed
// with initialize and the extra callbacks, always into a buffer of exactly
// the size the drawn rows span, so that any stray write is caught.
//
// Input: a series of operations. Byte 0 of each picks it: 0 initialize,
// 1 and 2 the extra callbacks, anything else a frame, which then reads
// width (2 bytes), height (1 byte), pitch change (1 byte) and up to 512
// levels (missing ones are 0).
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "module/export/descriptor.h"

namespace {

struct Reader {
    const uint8_t *data;
    size_t size;
    uint8_t byte() {
        if (size == 0) return 0;
        size--;
        return *data++;
    }
};

void frame(const ModuleDescriptor *module, Reader *in) {
    // Widths -16 .. 2031 and heights -8 .. 119 keep the buffer small; the
    // pitch is the width give or take 64, so rows may overlap or run backwards.
    const int32_t width = static_cast<int32_t>((in->byte() | in->byte() << 8) % 2048) - 16;
    const int32_t height = static_cast<int32_t>(in->byte() % 128) - 8;
    const int32_t pitch = width + static_cast<int8_t>(in->byte()) / 2;
    FrameData levels;
    memset(&levels, 0, sizeof levels);
    for (int i = 0; i < 512 && in->size > 0; i++)
        levels.bandLevels[i / 256][i % 256] = in->byte();

    std::vector<uint32_t> buffer;
    uint32_t *origin = nullptr;
    if (width > 0 && height > 0) {
        const ptrdiff_t lastDrawn = (height - 1) & ~1;
        const ptrdiff_t low = std::min<ptrdiff_t>(0, lastDrawn * pitch);
        const ptrdiff_t high = std::max<ptrdiff_t>(width, lastDrawn * pitch + width);
        buffer.assign(static_cast<size_t>(high - low), 0xFFFFFFFFu);
        origin = buffer.data() - low;
    }
    if (module->renderFrame(origin, width, height, pitch, &levels) != 1) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const ModuleDescriptor *module = QueryModule();
    Reader in{data, size};
    while (in.size > 0) {
        switch (in.byte()) {
            case 0:
                module->initialize();
                break;
            case 1:
                if (module->extraCallbackA(in.byte(), &in) != 1) __builtin_trap();
                break;
            case 2:
                if (module->extraCallbackB() != 1) __builtin_trap();
                break;
            default:
                frame(module, &in);
        }
    }
    return 0;
}
