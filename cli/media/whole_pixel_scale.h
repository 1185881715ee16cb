// A picture scaled up by a whole number, each pixel written as a square of
// its own value: the pictures the module drew at 1/N of a video's size, at
// the video's size, for what is drawn over them.
//
// It is one loop, not swscale: swscale's nearest-neighbour path from BGR0
// to BGR0 is exact but went through its general scaler, 5 ms a 1280x720
// picture against about a tenth of that here.
#pragma once

#include <cstdint>

// Writes `from` (width x height pixels, `fromPitch` pixels from one row to
// the next) scaled up by `scale` into `to`, `toPitch` pixels a row.
void scaleByWholePixels(const uint32_t *from, int width, int height, int fromPitch, int scale,
                        uint32_t *to, int toPitch);
