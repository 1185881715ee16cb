// Rotation stage: destination <- source turned about pixel (128, 128) by
// `angle` radians, nearest sample, wrapping at the edges. Coefficients are
// cos and sin times 1024, truncated toward zero.
#pragma once

#include "module/core/types.h"
#include "module/render/simd_form.h"

// `form` is one that simdFormAvailable() allows (module/render/simd_form.h):
// the plain form draws a pixel at a time, the SSE2 and SIMD128 forms four
// and the AVX2 form eight.
void rotateImage(SimdForm form, Image256 *destination, const Image256 *source, double angle);
