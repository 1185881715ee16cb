// Wave warp stage: destination <- source with column x read from
// x + columnAmplitude * waveTable[x] and row y from y + rowAmplitude *
// waveTable[y], each truncated toward zero and wrapped to 0..255.
#pragma once

#include "core/types.h"
#include "render/simd_path.h"

void warpImage(Image256 *destination, const Image256 *source, int32_t columnAmplitude,
               int32_t rowAmplitude);

// The same in a chosen form (render/simd_path.h).
void warpImageWith(SimdPath path, Image256 *destination, const Image256 *source,
                   int32_t columnAmplitude, int32_t rowAmplitude);
