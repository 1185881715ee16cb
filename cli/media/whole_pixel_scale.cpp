/*
 * Enlarges a picture by widening each source row once into the first of its output rows, then
 * copying that row down scale - 1 times.
 */
#include "cli/media/whole_pixel_scale.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

void scaleByWholePixels(const uint32_t *from, int width, int height, int fromPitch, int scale,
                        uint32_t *to, int toPitch) {
    // Covers the pixels alone, so any padding between them and toPitch is left untouched.
    const size_t rowBytes = static_cast<size_t>(width) * scale * sizeof(uint32_t);
    for (int y = 0; y < height; y++) {
        const uint32_t *in = from + static_cast<ptrdiff_t>(y) * fromPitch;
        uint32_t *out = to + static_cast<ptrdiff_t>(y) * scale * toPitch;
        for (int x = 0; x < width; x++)
            std::fill_n(out + static_cast<ptrdiff_t>(x) * scale, scale, in[x]);
        for (int copy = 1; copy < scale; copy++)
            std::memcpy(out + static_cast<ptrdiff_t>(copy) * toPitch, out, rowBytes);
    }
}
