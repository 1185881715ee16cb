#include "render/blit.h"

#include <string.h>

// 10-bit fixed point, 256 source pixels = 262,144. Surface column j shows
// source column (j * columnStep) >> 10 and surface row r source row
// (r * rowStep) >> 10, as if every row were drawn; odd rows are skipped.
//
// Widening is the common case and is done by runs: each source pixel covers
// a run of surface columns that starts where (j * columnStep) >> 10 first
// reaches it, and the run is written with 16-byte stores that may spill into
// the next run, which then overwrites the spill. Consecutive drawn rows that
// show the same source row are expanded once into a buffer on the stack and
// copied out, so the surface is only ever written, never read back.

enum { maxBufferedWidth = 4096 };

static inline void storeQuad(uint32_t *to, uint32_t pixel) {
    const uint32_t quad[4] = {pixel, pixel, pixel, pixel};
    memcpy(to, quad, sizeof quad);
}

// Surface columns [runStart[x], runStart[x + 1]) show source column x.
static void findRuns(int32_t width, int32_t columnStep, int32_t *runStart) {
    int32_t column = 0;
    int32_t sum = 0;
    for (int32_t x = 0; x < 256; x++) {
        while (column < width && (sum >> 10) < x) {
            sum += columnStep;
            column++;
        }
        runStart[x] = column;
    }
    runStart[256] = width;
}

// One surface row from one source row, widening. `slack` is how far past
// `width` pixels the destination may be written (a buffer's spare room).
static void widenRow(uint32_t *to, const uint32_t *from, int32_t width, const int32_t *runStart,
                     int32_t storeWidth, int32_t slack) {
    int32_t x = 0;
    for (; x < 256 && runStart[x] + storeWidth <= width + slack; x++) {
        uint32_t *run = to + runStart[x];
        for (int32_t i = 0; i < storeWidth; i += 4)
            storeQuad(run + i, from[x]);
    }
    for (; x < 256; x++)
        for (int32_t j = runStart[x]; j < runStart[x + 1]; j++)
            to[j] = from[x];
}

#if QV_HAVE_AVX2_PATH
// Widening eight surface columns at a time: their source columns lie within
// eight consecutive source pixels, so one unaligned load and one permute
// give all eight. The load's start is kept at or below 248 so that it stays
// inside the source row.
QV_AVX2 static void widenRowAvx2(uint32_t *to, const uint32_t *from, int32_t width,
                                 int32_t columnStep) {
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256i sums = _mm256_mullo_epi32(lanes, _mm256_set1_epi32(columnStep));
    const __m256i advance = _mm256_set1_epi32(8 * columnStep);
    int32_t j = 0;
    for (; j + 8 <= width; j += 8) {
        const __m256i columns = _mm256_srli_epi32(sums, 10);
        const int32_t first = _mm256_cvtsi256_si32(columns);
        const int32_t base = first < 248 ? first : 248;
        __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(from + base));
        // Keeps the load a separate instruction: folded into the permute as
        // its memory operand it measured about a tenth slower.
        __asm__("" : "+x"(pixels));
        const __m256i picks = _mm256_sub_epi32(columns, _mm256_set1_epi32(base));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(to + j),
                            _mm256_permutevar8x32_epi32(pixels, picks));
        sums = _mm256_add_epi32(sums, advance);
    }
    for (int32_t sum = j * columnStep; j < width; j++, sum += columnStep)
        to[j] = from[sum >> 10];
}
#endif

// Narrowing: some source columns are skipped, each surface column is one copy.
static void narrowRow(uint32_t *to, const uint32_t *from, int32_t width, int32_t columnStep) {
    int32_t sum = 0;
    for (int32_t j = 0; j < width; j++) {
        to[j] = from[sum >> 10];
        sum += columnStep;
    }
}

// The row loop both forms share. Drawn rows that show the same source row
// come in runs; a run of more than one row is widened once into a buffer on
// the stack and copied out row by row.
static void blitRows(SimdPath path, uint32_t *pixels, const Image256 *source, int32_t width,
                     int32_t height, int32_t pitch) {
    const int32_t columnStep = 262144 / width;
    const int32_t rowStep = 262144 / height;
    const uint32_t rowsDrawn = (static_cast<uint32_t>(height) + 1) >> 1;
    const bool widening = columnStep <= 1024;

    int32_t runStart[257];
    int32_t storeWidth = 0;
    if (widening && path == plainPath) {
        findRuns(width, columnStep, runStart);
        const int32_t longestRun = (1024 + columnStep - 1) / columnStep;
        storeWidth = (longestRun + 3) & ~3;
    }
    // `slack` is how far past `width` pixels `to` may be written.
    const auto widen = [&](uint32_t *to, const uint32_t *from, int32_t slack) {
#if QV_HAVE_AVX2_PATH
        if (path == avx2Path) return widenRowAvx2(to, from, width, columnStep);
#endif
        widenRow(to, from, width, runStart, storeWidth, slack);
    };
    uint32_t buffer[maxBufferedWidth + 64];

    uint32_t k = 0;
    int32_t rowSum = 0;
    while (k < rowsDrawn) {
        // Drawn rows k .. end - 1 all show source row rowSum >> 10.
        const int32_t sourceRow = rowSum >> 10;
        uint32_t end = k + 1;
        int32_t nextSum = rowSum + 2 * rowStep;
        while (end < rowsDrawn && (nextSum >> 10) == sourceRow) {
            end++;
            nextSum += 2 * rowStep;
        }
        const uint32_t *from = source->pixel + (sourceRow << 8);
        if (!widening) {
            for (; k < end; k++)
                narrowRow(pixels + static_cast<ptrdiff_t>(2 * k) * pitch, from, width, columnStep);
        } else if (end - k == 1 || width > maxBufferedWidth) {
            for (; k < end; k++)
                widen(pixels + static_cast<ptrdiff_t>(2 * k) * pitch, from, 0);
        } else {
            widen(buffer, from, 64);
            for (; k < end; k++)
                memcpy(pixels + static_cast<ptrdiff_t>(2 * k) * pitch, buffer,
                       static_cast<size_t>(width) * 4);
        }
        rowSum = nextSum;
    }
}

void blitToSurfaceWith(SimdPath path, uint32_t *pixels, const Image256 *source, int32_t width,
                       int32_t height, int32_t pitch) {
    if (width <= 0 || height <= 0) return;
    if (!simdPathAvailable(path)) path = plainPath;
    blitRows(path, pixels, source, width, height, pitch);
}

void blitToSurface(uint32_t *pixels, const Image256 *source, int32_t width, int32_t height,
                   int32_t pitch) {
    blitToSurfaceWith(bestSimdPath(), pixels, source, width, height, pitch);
}
