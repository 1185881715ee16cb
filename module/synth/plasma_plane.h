// Plasma plane generator: fills a PlasmaPlane with a cloudy fractal pattern
// determined by the seed alone.
//
//   generatePlasmaPlane(plane, seed)  refinement, then three smoothing passes
//
// Every cell is written and none is read before it is written, so the plane
// needs no clearing. The pieces are exposed for tests.
#pragma once

#include "module/core/types.h"

// 32-bit linear congruential generator; its state lives in one call.
struct NoiseGenerator {
    uint32_t state;
};

inline void reseed(NoiseGenerator *generator, int32_t value) {
    generator->state = static_cast<uint32_t>(value);  // negative seeds in two's complement
}

// Bits 16..30 of the new state: 0 .. 32767.
inline int32_t draw(NoiseGenerator *generator) {
    generator->state = generator->state * 214013u + 2531011u;
    return static_cast<int32_t>((generator->state >> 16) & 0x7FFF);
}

inline int32_t clampByte(int32_t value) {
    return value < 0 ? 0 : value > 255 ? 255 : value;
}

// Midpoint displacement over eight levels, from cell (0, 0) to all cells.
void refinePlasmaPlane(PlasmaPlane *plane, int32_t seed);

// One in-place blur pass: each cell becomes the mean of its four neighbours.
void smoothPlasmaPlane(PlasmaPlane *plane);

void generatePlasmaPlane(PlasmaPlane *plane, int32_t seed);
