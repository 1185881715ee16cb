// Rotation stage: destination <- source turned about pixel (128, 128) by
// `angle` radians, nearest sample, wrapping at the edges. Coefficients are
// cos and sin times 1024, truncated toward zero.
#pragma once

#include "core/types.h"

void rotateImage(Image256 *destination, const Image256 *source, double angle);

// The forms of the rotation, all giving the same picture. rotateImage uses
// the fastest one the processor has: the pixel-at-a-time plain form on
// processors other than x86; four pixels at a time with SSE2, which every
// x86 build has; eight at a time with AVX2 where the processor has it.
enum RotationForm { rotationPlain, rotationSse2, rotationAvx2 };

bool rotationFormAvailable(RotationForm form);

// An unavailable form falls back to the plain one.
void rotateImageWith(RotationForm form, Image256 *destination, const Image256 *source,
                     double angle);
