#include "module/synth/texture_setup.h"

#include <math.h>

#include "module/core/module_state.h"
#include "module/synth/plasma_plane.h"

static void packTexture(Image256 *texture, const PlasmaPlane *high, const PlasmaPlane *middle,
                        const PlasmaPlane *low) {
    for (int32_t i = 0; i < 65536; i++) {
        texture->pixel[i] = (uint32_t{high->cell[i]} << 16) | (uint32_t{middle->cell[i]} << 8) |
                            uint32_t{low->cell[i]};
    }
}

// Each entry is its own sine evaluation, never mirrored from another: the
// warp truncates amplitude * entry + index, and entry 128 must stay the tiny
// positive sine of the double nearest pi for index 128 to stay 128.
static void fillWaveTable(double *table) {
    const double quarterPi = atan2(1.0, 1.0);
    for (int32_t k = 0; k < 256; k++)
        table[k] = sin(k * quarterPi * 4.0 * 0.0078125);
}

// Scratch for the packing, in static storage: 192 KB on the caller's stack
// would overflow the small stacks of players' drawing threads.
static PlasmaPlane highPlane, middlePlane, lowPlane;

void QV_CALL initialize(void) {
    generatePlasmaPlane(&highPlane, 12234);
    generatePlasmaPlane(&middlePlane, 43543);
    generatePlasmaPlane(&lowPlane, 7453);
    packTexture(&moduleState.sourceTexture, &highPlane, &middlePlane, &lowPlane);
    fillWaveTable(moduleState.waveTable);
    moduleState.spinDegrees = 0.0;
}
