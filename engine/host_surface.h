// A host's 32-bit pixel surface as the module draws it: row r starts at
// pixels + r * pitch, pitch counted in pixels (negative runs upwards in
// memory), `width` pixels a row.
#pragma once

#include <cstdint>

struct HostSurface {
    uint32_t *pixels;
    int32_t width;
    int32_t height;
    int32_t pitch;
};
