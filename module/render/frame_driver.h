// Frame driver: the module's renderFrame callback. Sums each channel's band
// levels (entries 0-1 low, 2-255 high), advances spinDegrees by each high sum
// >> 9, rotates sourceTexture by the whole accumulated spin, warps it with the
// low sums >> 2, scales the result onto the surface's even rows and returns 1.
#pragma once

#include "module/core/types.h"

// 3.14159 / 180: the picture's spin rate is built on this rounded factor.
constexpr double DEGREE_TO_RADIAN = 3.14159 / 180.0;

int32_t QV_CALL renderFrame(uint32_t *pixels, int32_t width, int32_t height, int32_t pitch,
                            const FrameData *frameData);
