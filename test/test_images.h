// Helpers shared by the module's unit tests.
#pragma once

#include <zlib.h>

#include <memory>

#include "module/core/types.h"

// Each pixel holds its own coordinates, y in bits 8-15 and x in bits 0-7, so
// a destination pixel tells which source pixel it was copied from.
inline std::unique_ptr<Image256> coordinateImage() {
    auto image = std::make_unique<Image256>();
    for (uint32_t i = 0; i < 65536; i++)
        image->pixel[i] = i;
    return image;
}

inline uint32_t coordinateOf(int x, int y) {
    return static_cast<uint32_t>((y & 255) << 8 | (x & 255));
}

inline uint32_t crcOf(const void *data, size_t size) {
    return static_cast<uint32_t>(crc32_z(0, static_cast<const Bytef *>(data), size));
}
