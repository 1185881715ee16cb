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

void QV_CALL initialize(void) {
    // Call-local scratch: nothing of the planes outlives the packing.
    PlasmaPlane high, middle, low;
    generatePlasmaPlane(&high, 12234);
    generatePlasmaPlane(&middle, 43543);
    generatePlasmaPlane(&low, 7453);
    packTexture(&moduleState.sourceTexture, &high, &middle, &low);
    fillWaveTable(moduleState.waveTable);
    moduleState.spinDegrees = 0.0;
}
