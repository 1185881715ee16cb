#include "render/warp.h"

#include <string.h>

#include "core/module_state.h"

static inline int32_t displacedIndex(int32_t amplitude, int32_t index) {
    return static_cast<int32_t>(amplitude * moduleState.waveTable[index] + index) & 255;
}

// The column map depends only on x and the amplitude, so it is built once per
// call; the row index once per row. The pixel loop is then two table reads.
// Without column displacement a row is a straight copy of its source row,
// and a row that shows the same source row as the one above copies that one.
void warpImage(Image256 *destination, const Image256 *source, int32_t columnAmplitude,
               int32_t rowAmplitude) {
    int32_t sourceColumn[256];
    for (int32_t x = 0; x < 256; x++)
        sourceColumn[x] = displacedIndex(columnAmplitude, x);
    int32_t previousRow = -1;
    for (int32_t y = 0; y < 256; y++) {
        const int32_t sourceRow = displacedIndex(rowAmplitude, y);
        const uint32_t *row = source->pixel + (sourceRow << 8);
        uint32_t *out = destination->pixel + (y << 8);
        if (columnAmplitude == 0)
            memcpy(out, row, 256 * sizeof *out);
        else if (sourceRow == previousRow)
            memcpy(out, out - 256, 256 * sizeof *out);
        else
            for (int32_t x = 0; x < 256; x++)
                out[x] = row[sourceColumn[x]];
        previousRow = sourceRow;
    }
}
