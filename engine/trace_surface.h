// The surface of a trace: the protocol by which two builds of the module are
// compared frame by frame. The module draws each frame into one buffer of
// max(height, 0) x |pitch| pixels that starts filled with one word, and the
// frame's line is its index, the CRC-32 (zlib's) of the whole buffer, each
// pixel least significant byte first, and renderFrame's result:
// "INDEX CRC RESULT", the CRC as eight upper-case hex digits.
//
// With a negative pitch the module is handed the last row, so every row it
// draws lies in the buffer. The constructor throws Failure when the buffer
// cannot be had.
#pragma once

#include <cstdint>
#include <vector>

struct TraceSurface {
    TraceSurface(int32_t height, int32_t pitch, uint32_t fill);

    uint32_t crc() const;

    std::vector<uint32_t> buffer;
    uint32_t *pixels;  // row 0, as handed to renderFrame
};
