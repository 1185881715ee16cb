// The module's mutable storage: one static record, all zeros until
// initialize runs. Nothing of it is allocated or freed at run time, and no
// frame's picture feeds the next: only spinDegrees carries over.
#pragma once

#include "module/core/types.h"

struct ModuleState {
    Image256 sourceTexture;
    Image256 rotatedImage;
    Image256 warpedImage;
    double waveTable[256];  // entry k = sin(k * pi / 128)
    double spinDegrees;     // accumulated spin, never wrapped to 360
};

extern ModuleState moduleState;
