#include "module/render/blit.h"

#include <string.h>

#if QV_X86_SIMD
#include <immintrin.h>
#endif
#if QV_WASM_SIMD
#include <wasm_simd128.h>
#endif

// 10-bit fixed point, 256 source pixels = 262,144. Surface column j shows
// source column (j * columnStep) >> 10 and surface row r source row
// (r * rowStep) >> 10, as if every row were drawn; odd rows are skipped.
//
// Widening is the common case. The plain form widens by runs: each source
// pixel covers a run of surface columns that starts where (j * columnStep)
// >> 10 first reaches it, and the run is written with 16-byte stores that
// may spill into the next run, which then overwrites the spill. The AVX2
// form widens eight columns at a time. Consecutive drawn rows that show the
// same source row are widened once: the plain form into a buffer on the
// stack that it copies out, the AVX2 form straight into all of them. Either
// way the surface is only ever written, never read back.

enum { maxBufferedWidth = 4096 };

static inline void storeQuad(uint32_t *to, uint32_t pixel) {
    const uint32_t quad[4] = {pixel, pixel, pixel, pixel};
    memcpy(to, quad, sizeof quad);
}

// Surface columns [runStart[x], runStart[x + 1]) show source column x.
static void findRuns(int32_t width, int32_t columnStep, int32_t *runStart) {
    if (columnStep == 0) {  // one run, column 0, however wide
        runStart[0] = 0;
        for (int32_t x = 1; x <= 256; x++)
            runStart[x] = width;
        return;
    }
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
// Sums in 64 bits: a surface may be nearly INT32_MAX pixels wide.
static void widenRow(uint32_t *to, const uint32_t *from, int32_t width, const int32_t *runStart,
                     int64_t storeWidth, int32_t slack) {
    int32_t x = 0;
    for (; x < 256 && runStart[x] + storeWidth <= static_cast<int64_t>(width) + slack; x++) {
        uint32_t *run = to + runStart[x];
        for (int32_t i = 0; i < storeWidth; i += 4)
            storeQuad(run + i, from[x]);
    }
    for (; x < 256; x++)
        for (int32_t j = runStart[x]; j < runStart[x + 1]; j++)
            to[j] = from[x];
}

#if QV_X86_SIMD
// Widening eight surface columns at a time: their source columns lie within
// eight consecutive source pixels, so one unaligned load and one permute
// give all eight. Every row has the same columns, so the permute controls
// are worked out once per call; they repeat after at most 128 blocks, once
// 8 * columnStep * period is a whole number of source pixels. The blocks
// start `head` columns in, where the stores become 32-byte aligned: stores
// that straddle cache lines measured up to a fifth slower.
struct WideningPlan {
    alignas(32) int32_t picks[128][8];
    int32_t base[128];    // each block's first source column, within a period
    int32_t period;       // blocks after which the picks repeat
    int32_t periodShift;  // source columns that a period advances
    int32_t planned;      // blocks whose eight-pixel load stays inside the row
    int32_t head;         // columns before the first block
};

static void planWidening(WideningPlan *plan, int32_t width, int32_t columnStep, int32_t head) {
    plan->head = head;
    plan->period = 1;
    while ((plan->period * 8 * columnStep) & 1023)
        plan->period *= 2;
    plan->periodShift = (plan->period * 8 * columnStep) >> 10;
    for (int32_t k = 0; k < plan->period; k++) {
        const int32_t sum = (head + k * 8) * columnStep;
        plan->base[k] = sum >> 10;
        for (int32_t i = 0; i < 8; i++)
            plan->picks[k][i] = ((sum + i * columnStep) >> 10) - plan->base[k];
    }
    // The blocks that are whole and start at or before source column 248,
    // counted without a loop: a surface may be nearly INT32_MAX pixels wide.
    int32_t planned = (width - head) / 8;
    if (columnStep > 0) {
        const int32_t lastStart = (249 * 1024 - 1) / columnStep;  // columns at or before 248
        const int32_t startsInRange = lastStart < head ? 0 : (lastStart - head) / 8 + 1;
        if (startsInRange < planned) planned = startsInRange;
    }
    plan->planned = planned;
}

// Drawn rows that show the same source row are written together: each
// block of eight is worked out once and stored into every one of them.
// Most rows stand alone below about 512 rows; for them the loop over rows
// is compiled out, which measured faster.
template <bool oneRow>
QV_AVX2 static void widenRowsAvx2(uint32_t *to, ptrdiff_t stride, uint32_t rows,
                                  const uint32_t *from, int32_t width, int32_t columnStep,
                                  const WideningPlan *plan) {
    const int32_t head = plan->head;
    uint32_t *row = to;
    for (uint32_t r = 0; r < rows; r++, row += stride)
        for (int32_t x = 0; x < head; x++)
            row[x] = from[(x * columnStep) >> 10];
    int32_t block = 0;
    for (const uint32_t *window = from; block < plan->planned; window += plan->periodShift) {
        const int32_t count =
            plan->planned - block < plan->period ? plan->planned - block : plan->period;
        for (int32_t k = 0; k < count; k++, block++) {
            __m256i pixels =
                _mm256_loadu_si256(reinterpret_cast<const __m256i *>(window + plan->base[k]));
            // Keeps the load a separate instruction: folded into the permute as
            // its memory operand it measured about a tenth slower.
            __asm__("" : "+x"(pixels));
            const __m256i picked = _mm256_permutevar8x32_epi32(
                pixels, *reinterpret_cast<const __m256i *>(plan->picks[k]));
            uint32_t *out = to + head + 8 * block;
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), picked);
            for (uint32_t r = 1; !oneRow && r < rows; r++)
                _mm256_storeu_si256(reinterpret_cast<__m256i *>(out += stride), picked);
        }
    }
    // The remaining blocks start beyond source column 248: they all take
    // their pixels from the row's last eight.
    const __m256i last = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(from + 248));
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    int32_t j = head + 8 * block;
    __m256i sums = _mm256_add_epi32(_mm256_mullo_epi32(lanes, _mm256_set1_epi32(columnStep)),
                                    _mm256_set1_epi32(j * columnStep));
    for (; j <= width - 8; j += 8) {
        const __m256i picks = _mm256_sub_epi32(_mm256_srli_epi32(sums, 10), _mm256_set1_epi32(248));
        const __m256i picked = _mm256_permutevar8x32_epi32(last, picks);
        uint32_t *out = to + j;
        for (uint32_t r = 0; r < rows; r++, out += stride)
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), picked);
        sums = _mm256_add_epi32(sums, _mm256_set1_epi32(8 * columnStep));
    }
    for (uint32_t r = 0; r < rows; r++, to += stride)
        for (int32_t x = j; x < width; x++)
            to[x] = from[(x * columnStep) >> 10];
}
#endif

#if QV_WASM_SIMD
// The AVX2 form's way with four lanes: four surface columns take their
// pixels from four consecutive source pixels, one load and one byte
// swizzle, whose controls repeat after at most 256 blocks. WebAssembly
// stores need no alignment, so the blocks start at column 0. Stores bound
// the time here: stored a run at a time, as the plain form does, a 1280
// pixel row took half as many again and measured slower.
struct SwizzlePlan {
    v128_t picks[256];
    int32_t base[256];    // each block's first source column, within a period
    int32_t period;       // blocks after which the picks repeat
    int32_t periodShift;  // source columns that a period advances
    int32_t planned;      // blocks whose four-pixel load stays inside the row
};

// Lane i takes pixel picks[i] (0..3) of a four-pixel load: its four bytes.
static v128_t swizzleFor(v128_t picks) {
    return wasm_i32x4_add(wasm_i32x4_mul(picks, wasm_i32x4_splat(0x04040404)),
                          wasm_i32x4_splat(0x03020100));
}

static void planSwizzles(SwizzlePlan *plan, int32_t width, int32_t columnStep) {
    plan->period = 1;
    while ((plan->period * 4 * columnStep) & 1023)
        plan->period *= 2;
    plan->periodShift = (plan->period * 4 * columnStep) >> 10;
    for (int32_t k = 0; k < plan->period; k++) {
        const int32_t sum = k * 4 * columnStep;
        plan->base[k] = sum >> 10;
        plan->picks[k] =
            swizzleFor(wasm_i32x4_make(0, ((sum + columnStep) >> 10) - plan->base[k],
                                       ((sum + 2 * columnStep) >> 10) - plan->base[k],
                                       ((sum + 3 * columnStep) >> 10) - plan->base[k]));
    }
    // Blocks that start at or before source column 252, counted without a
    // loop, as for AVX2.
    int32_t planned = width / 4;
    if (columnStep > 0) {
        const int32_t startsInRange = (253 * 1024 - 1) / columnStep / 4 + 1;
        if (startsInRange < planned) planned = startsInRange;
    }
    plan->planned = planned;
}

static void widenRowWasm(uint32_t *to, const uint32_t *from, int32_t width, int32_t columnStep,
                         const SwizzlePlan *plan) {
    int32_t block = 0;
    for (const uint32_t *window = from; block < plan->planned; window += plan->periodShift) {
        const int32_t count =
            plan->planned - block < plan->period ? plan->planned - block : plan->period;
        uint32_t *out = to + 4 * block;
        for (int32_t k = 0; k < count; k++, out += 4)
            wasm_v128_store(
                out, wasm_i8x16_swizzle(wasm_v128_load(window + plan->base[k]), plan->picks[k]));
        block += count;
    }
    // The remaining blocks take their pixels from the row's last four.
    const v128_t last = wasm_v128_load(from + 252);
    int32_t j = 4 * block;
    v128_t sums = wasm_i32x4_add(wasm_i32x4_make(0, columnStep, 2 * columnStep, 3 * columnStep),
                                 wasm_i32x4_splat(j * columnStep));
    for (; j <= width - 4; j += 4) {
        const v128_t picks = wasm_i32x4_sub(wasm_i32x4_shr(sums, 10), wasm_i32x4_splat(252));
        wasm_v128_store(to + j, wasm_i8x16_swizzle(last, swizzleFor(picks)));
        sums = wasm_i32x4_add(sums, wasm_i32x4_splat(4 * columnStep));
    }
    for (; j < width; j++)
        to[j] = from[(j * columnStep) >> 10];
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
static void blitRows(SimdForm form, uint32_t *pixels, const Image256 *source, int32_t width,
                     int32_t height, int32_t pitch) {
    const int32_t columnStep = 262144 / width;
    const int32_t rowStep = 262144 / height;
    const uint32_t rowsDrawn = (static_cast<uint32_t>(height) + 1) >> 1;
    const bool widening = columnStep <= 1024;

    // Wider than 262,144 pixels the step is 0: every column shows source
    // column 0, in one run as wide as the surface.
    int32_t runStart[257];
    int64_t storeWidth = 0;
    if (widening && form != simdAvx2 && form != simdWasm128) {
        findRuns(width, columnStep, runStart);
        const int64_t longestRun = columnStep > 0 ? (1024 + columnStep - 1) / columnStep : width;
        storeWidth = (longestRun + 3) & ~3;
    }
    // The plan and the row buffer (21 KB together) are static, off the
    // caller's stack: players may draw on a thread with a small one.
#if QV_X86_SIMD
    static WideningPlan plan;
    if (widening && form == simdAvx2) {
        // Every drawn row starts as far from a 32-byte boundary as row 0
        // when the pitch is a multiple of four pixels; otherwise rows differ
        // and the blocks start at column 0.
        const int32_t misalignment =
            static_cast<int32_t>((reinterpret_cast<uintptr_t>(pixels) >> 2) & 7);
        int32_t head = pitch % 4 == 0 ? (8 - misalignment) & 7 : 0;
        if (head > width) head = width;
        planWidening(&plan, width, columnStep, head);
    }
#endif
#if QV_WASM_SIMD
    static SwizzlePlan swizzles;
    if (widening && form == simdWasm128) planSwizzles(&swizzles, width, columnStep);
#endif
    static uint32_t buffer[maxBufferedWidth + 64];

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
#if QV_X86_SIMD
        } else if (form == simdAvx2) {
            uint32_t *to = pixels + static_cast<ptrdiff_t>(2 * k) * pitch;
            const ptrdiff_t stride = 2 * static_cast<ptrdiff_t>(pitch);
            if (end - k == 1)
                widenRowsAvx2<true>(to, stride, 1, from, width, columnStep, &plan);
            else
                widenRowsAvx2<false>(to, stride, end - k, from, width, columnStep, &plan);
            k = end;
#endif
#if QV_WASM_SIMD
        } else if (form == simdWasm128) {
            const uint32_t *first = pixels + static_cast<ptrdiff_t>(2 * k) * pitch;
            widenRowWasm(pixels + static_cast<ptrdiff_t>(2 * k) * pitch, from, width, columnStep,
                         &swizzles);
            for (k++; k < end; k++)
                memcpy(pixels + static_cast<ptrdiff_t>(2 * k) * pitch, first,
                       static_cast<size_t>(width) * 4);
#endif
        } else if (end - k == 1 || width > maxBufferedWidth) {
            for (; k < end; k++)
                widenRow(pixels + static_cast<ptrdiff_t>(2 * k) * pitch, from, width, runStart,
                         storeWidth, 0);
        } else {
            widenRow(buffer, from, width, runStart, storeWidth, 64);
            for (; k < end; k++)
                memcpy(pixels + static_cast<ptrdiff_t>(2 * k) * pitch, buffer,
                       static_cast<size_t>(width) * 4);
        }
        rowSum = nextSum;
    }
}

void blitToSurface(SimdForm form, uint32_t *pixels, const Image256 *source, int32_t width,
                   int32_t height, int32_t pitch) {
    if (width <= 0 || height <= 0) return;
    blitRows(form, pixels, source, width, height, pitch);
}
