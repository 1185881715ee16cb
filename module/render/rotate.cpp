#include "module/render/rotate.h"

#include <math.h>

#if QV_X86_SIMD
#include <immintrin.h>
#endif
#if QV_WASM_SIMD
#include <wasm_simd128.h>
#endif

// Source coordinates are 22.10 fixed point stepped by addition: across a row
// u grows by cosStep and v by sinStep, down a row u falls by sinStep and v
// grows by cosStep. The stepped values equal the rotation formulas exactly.
// The shifts are arithmetic, so negative coordinates floor before wrapping.
struct Turn {
    int32_t cosStep, sinStep;
    int32_t rowU, rowV;  // the coordinates of pixel (0, 0)
};

static Turn turnFor(double angle) {
    Turn turn;
    turn.cosStep = static_cast<int32_t>(cos(angle) * 1024.0);
    turn.sinStep = static_cast<int32_t>(sin(angle) * 1024.0);
    // Pixel (0, 0) is at offset (-128, -128) from the centre, pixel (128, 128).
    turn.rowU = 131072 - 128 * turn.cosStep + 128 * turn.sinStep;
    turn.rowV = 131072 - 128 * turn.sinStep - 128 * turn.cosStep;
    return turn;
}

static void rotatePlain(Image256 *destination, const Image256 *source, Turn turn) {
    int32_t rowU = turn.rowU;
    int32_t rowV = turn.rowV;
    uint32_t *out = destination->pixel;
    for (int32_t y = 0; y < 256; y++) {
        int32_t u = rowU;
        int32_t v = rowV;
        for (int32_t x = 0; x < 256; x++) {
            *out++ = source->pixel[(((v >> 10) & 255) << 8) | ((u >> 10) & 255)];
            u += turn.cosStep;
            v += turn.sinStep;
        }
        rowU -= turn.sinStep;
        rowV += turn.cosStep;
    }
}

// The fast forms draw tiles 8 pixels high. A destination row walks a line
// through the source; near a quarter turn that line runs down a source
// column, 1 KB between reads, and all of its cache lines fall into a few
// sets of the L1 cache, so a whole row evicts what the next row needs. A
// tile reads few enough lines to keep them, and is as fast at every angle.
// Each form has the tile width that measured fastest for it.
enum { tileHeight = 8 };

typedef void DrawSegment(uint32_t *out, const Image256 *source, int32_t u, int32_t v, Turn turn);

// Always inlined, so that each form's segment is inlined into its loop.
template <int32_t tileWidth, DrawSegment drawSegment>
__attribute__((always_inline)) static inline void rotateByTiles(Image256 *destination,
                                                                const Image256 *source, Turn turn) {
    int32_t stripU = turn.rowU;
    int32_t stripV = turn.rowV;
    for (int32_t top = 0; top < 256; top += tileHeight) {
        int32_t tileU = stripU;
        int32_t tileV = stripV;
        for (int32_t left = 0; left < 256; left += tileWidth) {
            int32_t u = tileU;
            int32_t v = tileV;
            uint32_t *out = destination->pixel + (top << 8) + left;
            for (int32_t y = 0; y < tileHeight; y++, out += 256) {
                drawSegment(out, source, u, v, turn);
                u -= turn.sinStep;
                v += turn.cosStep;
            }
            tileU += tileWidth * turn.cosStep;
            tileV += tileWidth * turn.sinStep;
        }
        stripU -= tileHeight * turn.sinStep;
        stripV += tileHeight * turn.cosStep;
    }
}

#if QV_X86_SIMD
enum { sse2TileWidth = 16 };

// Four pixels at a time: the coordinates and source indices of four
// neighbours are worked out side by side, then the four are fetched.
static inline void drawSegmentSse2(uint32_t *out, const Image256 *source, int32_t u0, int32_t v0,
                                   Turn turn) {
    const int32_t c = turn.cosStep;
    const int32_t s = turn.sinStep;
    __m128i u = _mm_add_epi32(_mm_set1_epi32(u0), _mm_setr_epi32(0, c, 2 * c, 3 * c));
    __m128i v = _mm_add_epi32(_mm_set1_epi32(v0), _mm_setr_epi32(0, s, 2 * s, 3 * s));
    const __m128i stepU = _mm_set1_epi32(4 * c);
    const __m128i stepV = _mm_set1_epi32(4 * s);
    const __m128i low8 = _mm_set1_epi32(255);
#pragma GCC unroll 4
    for (int32_t x = 0; x < sse2TileWidth; x += 4) {
        const __m128i column = _mm_and_si128(_mm_srai_epi32(u, 10), low8);
        const __m128i row = _mm_and_si128(_mm_srai_epi32(v, 10), low8);
        const __m128i index = _mm_or_si128(_mm_slli_epi32(row, 8), column);
        out[x] = source->pixel[_mm_cvtsi128_si32(index)];
        out[x + 1] = source->pixel[_mm_cvtsi128_si32(_mm_srli_si128(index, 4))];
        out[x + 2] = source->pixel[_mm_cvtsi128_si32(_mm_srli_si128(index, 8))];
        out[x + 3] = source->pixel[_mm_cvtsi128_si32(_mm_srli_si128(index, 12))];
        u = _mm_add_epi32(u, stepU);
        v = _mm_add_epi32(v, stepV);
    }
}
#endif

#if QV_X86_SIMD
enum { avx2TileWidth = 32 };

// Eight indices at a time, row * 256 + column in one step each: bits 10-17
// of v land in bits 8-15 when v is shifted right by 2. They go to a small
// table that the fetch loop then reads, which measured faster than moving
// them out of the register one by one.
QV_AVX2 static inline void drawSegmentAvx2(uint32_t *out, const Image256 *source, int32_t u0,
                                           int32_t v0, Turn turn) {
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256i u = _mm256_add_epi32(_mm256_set1_epi32(u0),
                                 _mm256_mullo_epi32(lanes, _mm256_set1_epi32(turn.cosStep)));
    __m256i v = _mm256_add_epi32(_mm256_set1_epi32(v0),
                                 _mm256_mullo_epi32(lanes, _mm256_set1_epi32(turn.sinStep)));
    const __m256i stepU = _mm256_set1_epi32(8 * turn.cosStep);
    const __m256i stepV = _mm256_set1_epi32(8 * turn.sinStep);
    alignas(32) uint32_t index[avx2TileWidth];
#pragma GCC unroll 4
    for (int32_t x = 0; x < avx2TileWidth; x += 8) {
        const __m256i column = _mm256_and_si256(_mm256_srai_epi32(u, 10), _mm256_set1_epi32(255));
        const __m256i row = _mm256_and_si256(_mm256_srai_epi32(v, 2), _mm256_set1_epi32(0xFF00));
        _mm256_store_si256(reinterpret_cast<__m256i *>(index + x), _mm256_or_si256(row, column));
        u = _mm256_add_epi32(u, stepU);
        v = _mm256_add_epi32(v, stepV);
    }
#pragma GCC unroll 32
    for (int32_t x = 0; x < avx2TileWidth; x++)
        out[x] = source->pixel[index[x]];
}

QV_AVX2 static void rotateAvx2(Image256 *destination, const Image256 *source, Turn turn) {
    rotateByTiles<avx2TileWidth, drawSegmentAvx2>(destination, source, turn);
}
#endif

#if QV_WASM_SIMD
enum { wasmTileWidth = 16 };

// As the SSE2 form: four indices side by side (row * 256 + column, bits
// 10-17 of v landing in bits 8-15 when v is shifted right by 2), then the
// four fetches; WebAssembly has no gather.
static inline void drawSegmentWasm(uint32_t *out, const Image256 *source, int32_t u0, int32_t v0,
                                   Turn turn) {
    const int32_t c = turn.cosStep;
    const int32_t s = turn.sinStep;
    v128_t u = wasm_i32x4_add(wasm_i32x4_splat(u0), wasm_i32x4_make(0, c, 2 * c, 3 * c));
    v128_t v = wasm_i32x4_add(wasm_i32x4_splat(v0), wasm_i32x4_make(0, s, 2 * s, 3 * s));
    const v128_t stepU = wasm_i32x4_splat(4 * c);
    const v128_t stepV = wasm_i32x4_splat(4 * s);
#pragma clang loop unroll(full)
    for (int32_t x = 0; x < wasmTileWidth; x += 4) {
        const v128_t column = wasm_v128_and(wasm_i32x4_shr(u, 10), wasm_i32x4_splat(255));
        const v128_t row = wasm_v128_and(wasm_i32x4_shr(v, 2), wasm_i32x4_splat(0xFF00));
        const v128_t index = wasm_v128_or(row, column);
        out[x] = source->pixel[wasm_i32x4_extract_lane(index, 0)];
        out[x + 1] = source->pixel[wasm_i32x4_extract_lane(index, 1)];
        out[x + 2] = source->pixel[wasm_i32x4_extract_lane(index, 2)];
        out[x + 3] = source->pixel[wasm_i32x4_extract_lane(index, 3)];
        u = wasm_i32x4_add(u, stepU);
        v = wasm_i32x4_add(v, stepV);
    }
}
#endif

void rotateImage(SimdForm form, Image256 *destination, const Image256 *source, double angle) {
    const Turn turn = turnFor(angle);
    switch (form) {
#if QV_X86_SIMD
        case simdAvx2:
            return rotateAvx2(destination, source, turn);
        case simdSse2:
            return rotateByTiles<sse2TileWidth, drawSegmentSse2>(destination, source, turn);
#endif
#if QV_WASM_SIMD
        case simdWasm128:
            return rotateByTiles<wasmTileWidth, drawSegmentWasm>(destination, source, turn);
#endif
        default:
            return rotatePlain(destination, source, turn);
    }
}
