#include "module/render/warp.h"

#include <stdint.h>
#include <string.h>

#if QV_X86_SIMD
#include <immintrin.h>
#endif

static inline int32_t displacedIndex(const double *waveTable, int32_t amplitude, int32_t index) {
    return static_cast<int32_t>(amplitude * waveTable[index] + index) & 255;
}

#if QV_X86_SIMD
// The AVX2 form draws a row in blocks of eight columns. The eight source
// columns of a block lie close together (the map's slope is at most about
// 4.1 for the frame driver's amplitudes), so a few windows of eight
// consecutive source pixels hold them all: each window is one load and one
// permute, and a blend takes from it the lanes that fall inside it. The
// column map is the same for every row, so the windows are planned once
// per call. A block that would need more windows than planned, which only
// amplitudes beyond 127 can cause, is copied a pixel at a time.
enum { windowsPerBlock = 5 };

struct ColumnPlan {
    // Per window: each lane's place in the window in bits 0-2 (all that a
    // permute reads), and in the sign bit (all that a blend reads) whether
    // the lane takes its pixel from this window.
    alignas(32) int32_t control[32 * windowsPerBlock][8];
    int32_t base[32 * windowsPerBlock];  // the window's first source column
    int32_t windows[32];                 // per block; 0: pixel at a time
};

static void planColumns(ColumnPlan *plan, const int32_t *sourceColumn) {
    int32_t n = 0;
    for (int32_t block = 0; block < 32; block++) {
        const int32_t *column = sourceColumn + 8 * block;
        int32_t low = column[0], high = column[0];
        for (int32_t i = 1; i < 8; i++) {
            if (column[i] < low) low = column[i];
            if (column[i] > high) high = column[i];
        }
        if (high - low >= 8 * windowsPerBlock) {
            plan->windows[block] = 0;
            continue;
        }
        // Windows start at low, low + 8, ...; the last is moved back to end
        // at column 255 so that its load stays inside the source row.
        const int32_t first = n;
        for (int32_t covered = low - 1; covered < high; n++) {
            const int32_t base = covered + 1 < 248 ? covered + 1 : 248;
            plan->base[n] = base;
            for (int32_t i = 0; i < 8; i++) {
                const bool here = column[i] > covered && column[i] <= base + 7;
                plan->control[n][i] = ((column[i] - base) & 7) | (here ? INT32_MIN : 0);
            }
            covered = base + 7;
        }
        plan->windows[block] = n - first;
    }
}

// Eight pixels of the window at `base`, moved to the lanes that `control` names.
QV_AVX2 static inline __m256i windowPixels(const uint32_t *row, int32_t base, __m256i control) {
    __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(row + base));
    // Keeps the load a separate instruction: folded into the permute as its
    // memory operand it measured far slower.
    __asm__("" : "+x"(pixels));
    return _mm256_permutevar8x32_epi32(pixels, control);
}

QV_AVX2 static void warpRowAvx2(uint32_t *out, const uint32_t *row, const ColumnPlan *plan,
                                const int32_t *sourceColumn) {
    const int32_t *base = plan->base;
    const __m256i *control = reinterpret_cast<const __m256i *>(plan->control);
    for (int32_t block = 0; block < 32; block++, out += 8) {
        const int32_t windows = plan->windows[block];
        if (windows == 0) {
            for (int32_t x = 0; x < 8; x++)
                out[x] = row[sourceColumn[8 * block + x]];
            continue;
        }
        // The first window fills every lane; the later ones replace those
        // lanes that lie beyond it.
        __m256i picked = windowPixels(row, *base++, *control++);
        for (int32_t k = 1; k < windows; k++, base++, control++)
            picked = _mm256_castps_si256(
                _mm256_blendv_ps(_mm256_castsi256_ps(picked),
                                 _mm256_castsi256_ps(windowPixels(row, *base, *control)),
                                 _mm256_castsi256_ps(*control)));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), picked);
    }
}
#endif

// The column map depends only on x and the amplitude, so it is built once per
// call; the row index once per row. The pixel loop is then two table reads.
// Without column displacement a row is a straight copy of its source row,
// and a row that shows the same source row as the one above copies that one.
// Without x86 vectors the plain form is the only one, and `form` goes unread.
void warpImage([[maybe_unused]] SimdForm form, Image256 *destination, const Image256 *source,
               const double *waveTable, int32_t columnAmplitude, int32_t rowAmplitude) {
    int32_t sourceColumn[256];
    for (int32_t x = 0; x < 256; x++)
        sourceColumn[x] = displacedIndex(waveTable, columnAmplitude, x);
#if QV_X86_SIMD
    static ColumnPlan plan;  // 5 KB: kept off the caller's stack
    const bool byWindows = columnAmplitude != 0 && form == simdAvx2;
    if (byWindows) planColumns(&plan, sourceColumn);
#endif
    int32_t previousRow = -1;
    for (int32_t y = 0; y < 256; y++) {
        const int32_t sourceRow = displacedIndex(waveTable, rowAmplitude, y);
        const uint32_t *row = source->pixel + (sourceRow << 8);
        uint32_t *out = destination->pixel + (y << 8);
        if (columnAmplitude == 0)
            memcpy(out, row, 256 * sizeof *out);
        else if (sourceRow == previousRow)
            memcpy(out, out - 256, 256 * sizeof *out);
#if QV_X86_SIMD
        else if (byWindows)
            warpRowAvx2(out, row, &plan, sourceColumn);
#endif
        else
            for (int32_t x = 0; x < 256; x++)
                out[x] = row[sourceColumn[x]];
        previousRow = sourceRow;
    }
}
