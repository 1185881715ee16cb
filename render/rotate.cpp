#include "render/rotate.h"

#include <math.h>

// Source coordinates are 22.10 fixed point stepped by addition: across a row
// u grows by cosStep and v by sinStep, down a row u falls by sinStep and v
// grows by cosStep. The stepped values equal the rotation formulas exactly.
// The shifts are arithmetic, so negative coordinates floor before wrapping.
void rotateImage(Image256 *destination, const Image256 *source, double angle) {
    const int32_t cosStep = static_cast<int32_t>(cos(angle) * 1024.0);
    const int32_t sinStep = static_cast<int32_t>(sin(angle) * 1024.0);
    int32_t rowU = 131072 - 128 * cosStep + 128 * sinStep;
    int32_t rowV = 131072 - 128 * sinStep - 128 * cosStep;
    uint32_t *out = destination->pixel;
    for (int32_t y = 0; y < 256; y++) {
        int32_t u = rowU;
        int32_t v = rowV;
        for (int32_t x = 0; x < 256; x++) {
            *out++ = source->pixel[(((v >> 10) & 255) << 8) | ((u >> 10) & 255)];
            u += cosStep;
            v += sinStep;
        }
        rowU -= sinStep;
        rowV += cosStep;
    }
}
