#include "render/warp.h"

#include <string.h>

#include "core/module_state.h"

static inline int32_t displacedIndex(int32_t amplitude, int32_t index) {
    return static_cast<int32_t>(amplitude * moduleState.waveTable[index] + index) & 255;
}

// The column map depends only on x and the amplitude, so it is built once per
// call; the row index once per row. The pixel loop is then two table reads,
// and without column displacement a row is a straight copy.
void warpImage(Image256 *destination, const Image256 *source, int32_t columnAmplitude,
               int32_t rowAmplitude) {
    int32_t sourceColumn[256];
    for (int32_t x = 0; x < 256; x++)
        sourceColumn[x] = displacedIndex(columnAmplitude, x);
    for (int32_t y = 0; y < 256; y++) {
        const uint32_t *row = source->pixel + (displacedIndex(rowAmplitude, y) << 8);
        uint32_t *out = destination->pixel + (y << 8);
        if (columnAmplitude == 0)
            memcpy(out, row, 256 * sizeof *out);
        else
            for (int32_t x = 0; x < 256; x++)
                out[x] = row[sourceColumn[x]];
    }
}
