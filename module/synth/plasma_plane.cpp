#include "module/synth/plasma_plane.h"

static inline uint8_t &cellAt(PlasmaPlane *plane, int32_t x, int32_t y) {
    return plane->cell[((y & 255) << 8) | (x & 255)];
}

// Each level refines squares of side `step`. A square writes only its top
// edge midpoint, its centre and its left edge midpoint: the right and bottom
// midpoints belong to the neighbouring squares (wrapping at the edges), so
// every cell is written exactly once. The generator restarts from the same
// value at every level, so each level's draws begin with the same sequence.
void refinePlasmaPlane(PlasmaPlane *plane, int32_t seed) {
    NoiseGenerator generator;
    const int32_t start = seed % 65535;
    cellAt(plane, 0, 0) = 128;
    for (int32_t step = 256; step >= 2; step >>= 1) {
        const int32_t half = step / 2;
        const int32_t spread = 8 * half + 20;
        const int32_t bias = spread / 2;
        reseed(&generator, start);
        for (int32_t y = 0; y < 256; y += step) {
            for (int32_t x = 0; x < 256; x += step) {
                const int32_t right = x + step;
                const int32_t bottom = y + step;
                const int32_t tl = cellAt(plane, x, y);
                const int32_t tr = cellAt(plane, right, y);
                const int32_t bl = cellAt(plane, x, bottom);
                const int32_t br = cellAt(plane, right, bottom);
                cellAt(plane, x + half, y) =
                    clampByte(draw(&generator) % spread + ((tl + tr) >> 1) - bias);
                cellAt(plane, x + half, y + half) =
                    clampByte(draw(&generator) % spread + ((tl + tr + bl + br) >> 2) - bias);
                cellAt(plane, x, y + half) =
                    clampByte(draw(&generator) % spread + ((tl + bl) >> 1) - bias);
            }
        }
    }
}

// In place on purpose: the left neighbour and the row above already hold
// this pass's values when a cell is visited, and the texture depends on it.
void smoothPlasmaPlane(PlasmaPlane *plane) {
    for (int32_t y = 0; y < 256; y++) {
        for (int32_t x = 0; x < 256; x++) {
            cellAt(plane, x, y) =
                static_cast<uint8_t>((cellAt(plane, x - 1, y) + cellAt(plane, x + 1, y) +
                                      cellAt(plane, x, y - 1) + cellAt(plane, x, y + 1)) >>
                                     2);
        }
    }
}

void generatePlasmaPlane(PlasmaPlane *plane, int32_t seed) {
    refinePlasmaPlane(plane, seed);
    for (int pass = 0; pass < 3; pass++)
        smoothPlasmaPlane(plane);
}
