// Wave warp stage: destination <- source with column x read from
// x + columnAmplitude * waveTable[x] and row y from y + rowAmplitude *
// waveTable[y], each truncated toward zero and wrapped to 0..255.
// `waveTable` holds 256 entries; `form` is one that simdFormAvailable()
// allows (module/render/simd_form.h): the warp has a plain and an AVX2 form.
#pragma once

#include "module/core/types.h"
#include "module/render/simd_form.h"

void warpImage(SimdForm form, Image256 *destination, const Image256 *source,
               const double *waveTable, int32_t columnAmplitude, int32_t rowAmplitude);
