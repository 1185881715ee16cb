// libFuzzer target: renderFrame with fuzzed sizes, pitches and levels, mixed
// with initialize and the extra callbacks, always into a buffer of exactly
// the size the drawn rows span, so that any stray write is caught; and each
// frame stage in every form this machine has, against its plain form.
//
// Input: a series of operations. Byte 0 of each picks it: 0 initialize,
// 1 and 2 the extra callbacks, 3 the stages (a form byte, a size as for a
// frame, an angle and two amplitudes), anything else a frame, which then
// reads the size (width 3 bytes, height 1 byte, pitch change 1 byte) and up
// to 512 levels (missing ones are 0).
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "module/core/module_state.h"
#include "module/export/descriptor.h"
#include "module/render/blit.h"
#include "module/render/rotate.h"
#include "module/render/warp.h"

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

// Widths -16 up to a million (past 262,144 the column step truncates to 0),
// with few rows when wide, to keep the buffer small; the pitch is the width
// give or take 64, so rows may overlap or run backwards.
struct Surface {
    explicit Surface(Reader *in) {
        const int32_t wide = in->byte() | in->byte() << 8 | in->byte() << 16;
        width = wide % (1 << 20) - 16;
        height = static_cast<int32_t>(in->byte() % (width > 4096 ? 4 : 128)) - 8;
        pitch = width + static_cast<int8_t>(in->byte()) / 2;
        if (width > 0 && height > 0) {
            const ptrdiff_t lastDrawn = (height - 1) & ~1;
            const ptrdiff_t low = std::min<ptrdiff_t>(0, lastDrawn * pitch);
            const ptrdiff_t high = std::max<ptrdiff_t>(width, lastDrawn * pitch + width);
            buffer.assign(static_cast<size_t>(high - low), 0xFFFFFFFFu);
            origin = buffer.data() - low;
        }
    }
    int32_t width, height, pitch;
    std::vector<uint32_t> buffer;
    uint32_t *origin = nullptr;
};

void frame(const ModuleDescriptor *module, Reader *in) {
    Surface surface(in);
    FrameData levels;
    memset(&levels, 0, sizeof levels);
    for (int i = 0; i < 512 && in->size > 0; i++)
        levels.bandLevels[i / 256][i % 256] = in->byte();
    if (module->renderFrame(surface.origin, surface.width, surface.height, surface.pitch,
                            &levels) != 1)
        __builtin_trap();
}

// Each stage in a form the machine has must draw what its plain form draws,
// the surface output on a fuzzed surface (the source: the module's own
// texture, rotated and warped by the fuzzed angle and amplitudes).
void stages(Reader *in) {
    const SimdForm form = static_cast<SimdForm>(in->byte() % 3);
    Surface tested(in);
    const double angle = static_cast<int8_t>(in->byte()) * 7.3;
    const int32_t columnAmplitude = static_cast<int8_t>(in->byte());
    const int32_t rowAmplitude = static_cast<int8_t>(in->byte());
    if (!simdFormAvailable(form)) return;
    static Image256 rotated[2], warped[2];
    const SimdForm forms[2] = {form, simdPlain};
    for (int k = 0; k < 2; k++) {
        rotateImage(forms[k], &rotated[k], &moduleState.sourceTexture, angle);
        warpImage(forms[k], &warped[k], &rotated[k], moduleState.waveTable, columnAmplitude,
                  rowAmplitude);
    }
    if (memcmp(&rotated[0], &rotated[1], sizeof rotated[0]) != 0) __builtin_trap();
    if (memcmp(&warped[0], &warped[1], sizeof warped[0]) != 0) __builtin_trap();
    if (!tested.origin) return;
    Surface plain = tested;
    plain.origin = plain.buffer.data() + (tested.origin - tested.buffer.data());
    blitToSurface(form, tested.origin, &warped[0], tested.width, tested.height, tested.pitch);
    blitToSurface(simdPlain, plain.origin, &warped[0], plain.width, plain.height, plain.pitch);
    if (tested.buffer != plain.buffer) __builtin_trap();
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
            case 3:
                stages(&in);
                break;
            default:
                frame(module, &in);
        }
    }
    return 0;
}
