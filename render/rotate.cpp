#include "render/rotate.h"

#include <math.h>

#if defined(__SSE2__)
#include <emmintrin.h>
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

void rotateImagePlain(Image256 *destination, const Image256 *source, double angle) {
    const Turn turn = turnFor(angle);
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

void rotateImage(Image256 *destination, const Image256 *source, double angle) {
#if defined(__SSE2__)
    const Turn turn = turnFor(angle);
    const int32_t cosStep = turn.cosStep;
    const int32_t sinStep = turn.sinStep;
    int32_t rowU = turn.rowU;
    int32_t rowV = turn.rowV;
    uint32_t *out = destination->pixel;
    // Four pixels at a time: the coordinates and source indices of four
    // neighbours are worked out side by side, then the four are fetched.
    const __m128i laneU = _mm_setr_epi32(0, cosStep, 2 * cosStep, 3 * cosStep);
    const __m128i laneV = _mm_setr_epi32(0, sinStep, 2 * sinStep, 3 * sinStep);
    const __m128i stepU = _mm_set1_epi32(4 * cosStep);
    const __m128i stepV = _mm_set1_epi32(4 * sinStep);
    const __m128i low8 = _mm_set1_epi32(255);
    for (int32_t y = 0; y < 256; y++) {
        __m128i u = _mm_add_epi32(_mm_set1_epi32(rowU), laneU);
        __m128i v = _mm_add_epi32(_mm_set1_epi32(rowV), laneV);
        for (int32_t x = 0; x < 256; x += 4) {
            const __m128i column = _mm_and_si128(_mm_srai_epi32(u, 10), low8);
            const __m128i row = _mm_and_si128(_mm_srai_epi32(v, 10), low8);
            const __m128i index = _mm_or_si128(_mm_slli_epi32(row, 8), column);
            out[0] = source->pixel[_mm_cvtsi128_si32(index)];
            out[1] = source->pixel[_mm_cvtsi128_si32(_mm_srli_si128(index, 4))];
            out[2] = source->pixel[_mm_cvtsi128_si32(_mm_srli_si128(index, 8))];
            out[3] = source->pixel[_mm_cvtsi128_si32(_mm_srli_si128(index, 12))];
            out += 4;
            u = _mm_add_epi32(u, stepU);
            v = _mm_add_epi32(v, stepV);
        }
        rowU -= sinStep;
        rowV += cosStep;
    }
#else
    rotateImagePlain(destination, source, angle);
#endif
}
