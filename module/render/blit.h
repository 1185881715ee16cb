// Surface output: scales an Image256 onto rows 0, 2, 4, ... of the host's
// surface by nearest sample. Row r starts at pixels + r * pitch (pitch in
// pixels, may be negative). Odd rows, and everything past `width` pixels of a
// row, are never touched. A width or height of 0 or less draws nothing.
#pragma once

#include "module/core/types.h"
#include "module/render/simd_form.h"

// `form` is one that simdFormAvailable() allows (module/render/simd_form.h):
// the surface output has a plain, an AVX2 and a SIMD128 form.
void blitToSurface(SimdForm form, uint32_t *pixels, const Image256 *source, int32_t width,
                   int32_t height, int32_t pitch);
