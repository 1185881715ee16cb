/*
 * Allocates the pixels, finds row 0 for either sign of pitch, and checksums the buffer in memory
 * order.
 */
#include "engine/trace_surface.h"

#include <zlib.h>

#include <bit>
#include <cstddef>
#include <new>
#include <string>

#include "engine/failure.h"

static_assert(std::endian::native == std::endian::little,
              "the trace CRC takes each pixel least significant byte first");

TraceSurface::TraceSurface(int32_t height, int32_t pitch, uint32_t fill) {
    const int64_t rows = height > 0 ? height : 0;
    // Widened before negating, as the negative of INT32_MIN does not fit in 32 bits.
    const int64_t rowPixels = pitch < 0 ? -int64_t{pitch} : pitch;
    // Dividing keeps the test itself from overflowing; a zero pitch must skip it.
    if (rowPixels != 0 && rows > int64_t{PTRDIFF_MAX} / 4 / rowPixels)
        throw Failure("surface of " + std::to_string(rows) + " x " + std::to_string(rowPixels) +
                      " pixels is too large");
    try {
        buffer.assign(static_cast<size_t>(rows * rowPixels), fill);
    } catch (const std::bad_alloc &) {
        throw Failure("cannot allocate a surface of " + std::to_string(rows) + " x " +
                      std::to_string(rowPixels) + " pixels");
    }
    pixels = buffer.data();
    // Height 3 and pitch -4 give 12 pixels, with row 0 at index 8, row 1 at 4 and row 2 at 0.
    if (pitch < 0 && rows > 0) pixels += (rows - 1) * rowPixels;
}

uint32_t TraceSurface::crc() const {
    const auto *bytes = reinterpret_cast<const Bytef *>(buffer.data());
    return static_cast<uint32_t>(crc32_z(0, bytes, buffer.size() * 4));
}
