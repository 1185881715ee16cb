// Rotation stage: destination <- source turned about pixel (128, 128) by
// `angle` radians, nearest sample, wrapping at the edges. Coefficients are
// cos and sin times 1024, truncated toward zero.
#pragma once

#include "core/types.h"

void rotateImage(Image256 *destination, const Image256 *source, double angle);
