#include "render/blit.h"

// 10-bit fixed point, 256 source pixels = 262,144. The steps are divided out
// once per call; per pixel the source column is a running sum, one addition
// and one shift. Surface row r still maps as if every row were drawn: the
// source row sum grows by two row steps per drawn row.
void blitToSurface(uint32_t *pixels, const Image256 *source, int32_t width, int32_t height,
                   int32_t pitch) {
    if (width <= 0 || height <= 0) return;
    const int32_t columnStep = 262144 / width;
    const int32_t rowStep = 262144 / height;
    const uint32_t rowsDrawn = (static_cast<uint32_t>(height) + 1) >> 1;
    int32_t rowSum = 0;
    for (uint32_t k = 0; k < rowsDrawn; k++) {
        const uint32_t *from = source->pixel + ((rowSum >> 10) << 8);
        uint32_t *to = pixels + static_cast<ptrdiff_t>(2 * k) * pitch;
        int32_t columnSum = 0;
        for (int32_t j = 0; j < width; j++) {
            to[j] = from[columnSum >> 10];
            columnSum += columnStep;
        }
        rowSum += 2 * rowStep;
    }
}
