// Rotation stage: destination <- source turned about pixel (128, 128) by
// `angle` radians, nearest sample, wrapping at the edges. Coefficients are
// cos and sin times 1024, truncated toward zero.
#pragma once

#include "core/types.h"

void rotateImage(Image256 *destination, const Image256 *source, double angle);

// The same a pixel at a time. rotateImage works four pixels at a time with
// SSE2, which every x86 build has; this form serves other processors and
// checks the vector form.
void rotateImagePlain(Image256 *destination, const Image256 *source, double angle);
