// What a test, or anyone checking a build, asks of the WebAssembly: the
// trace protocol of quivelle trace (engine/trace_surface.h), the levels the
// analysis gives a track, and whether the SIMD128 forms agree with the
// plain ones.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "engine/level_record.h"
#include "engine/trace_surface.h"
#include "module/export/descriptor.h"
#include "module/render/blit.h"
#include "module/render/rotate.h"
#include "test/form_cases.h"
#include "web/exports.h"
#include "web/page_track.h"

namespace {

struct Trace {
    Trace(int32_t width, int32_t height, int32_t pitch, uint32_t fill)
        : surface(height, pitch, fill), width(width), height(height), pitch(pitch) {}

    TraceSurface surface;
    int32_t width, height, pitch;
    FrameData frame{};
    int32_t result = 0;
};
std::optional<Trace> trace;

}  // namespace

// A trace on a new surface (the page checks the sizes first); initialize is
// called unless `noInit`. Returns where each frame's 512 level bytes go, or
// null when the memory cannot hold the surface: asked of malloc first,
// which answers null, where the surface's own allocation would trap.
QUIVELLE_EXPORT(quivelle_trace_start)
uint8_t *traceStart(int32_t width, int32_t height, int32_t pitch, uint32_t fill, int32_t noInit) {
    trace.reset();
    const uint64_t rows = height > 0 ? static_cast<uint64_t>(height) : 0;
    const uint64_t bytes = rows * static_cast<uint64_t>(std::abs(int64_t{pitch})) * 4;
    if (bytes > PTRDIFF_MAX) return nullptr;
    void *room = std::malloc(static_cast<size_t>(bytes));
    if (bytes > 0 && !room) return nullptr;
    std::free(room);
    trace.emplace(width, height, pitch, fill);
    if (!noInit) QueryModule()->initialize();
    return &trace->frame.bandLevels[0][0];
}

// Draws the next frame; returns the buffer's CRC-32, the result kept for
// quivelle_trace_result.
QUIVELLE_EXPORT(quivelle_trace_frame) uint32_t traceFrame() {
    trace->result = QueryModule()->renderFrame(trace->surface.pixels, trace->width, trace->height,
                                               trace->pitch, &trace->frame);
    return trace->surface.crc();
}
// Draws the next frame without its CRC, for timing the module alone
// (tools/measure-wasm); returns renderFrame's result.
QUIVELLE_EXPORT(quivelle_trace_draw) int32_t traceDraw() {
    return trace->result = QueryModule()->renderFrame(trace->surface.pixels, trace->width,
                                                      trace->height, trace->pitch, &trace->frame);
}
QUIVELLE_EXPORT(quivelle_trace_result) int32_t traceResult() {
    return trace->result;
}

// Whether the SIMD128 forms of the stages draw what their plain forms draw
// on the stage tests' cases (test/form_cases.h): 0 when all agree, -1 in a
// build without SIMD128, else the number of the first case that differs,
// counting the angles from 1 and then the surfaces.
QUIVELLE_EXPORT(quivelle_check_forms) int32_t checkForms() {
    if (!simdFormAvailable(simdWasm128)) return -1;
    // Each source pixel its own index, so that a pixel tells where it came from.
    static Image256 source, tested, plain;  // 256 KB each, off the stack
    for (uint32_t i = 0; i < 65536; i++)
        source.pixel[i] = i;
    int32_t tried = 0;
    for (double angle = formAnglesFrom; angle < formAnglesTo; angle += formAngleStep) {
        tried++;
        rotateImage(simdWasm128, &tested, &source, angle);
        rotateImage(simdPlain, &plain, &source, angle);
        if (std::memcmp(&tested, &plain, sizeof tested) != 0) return tried;
    }
    for (const auto &[width, height, pitch] : formSurfaces) {
        tried++;
        const size_t rowPixels = static_cast<size_t>(std::abs(pitch));
        const size_t lastRow = (static_cast<size_t>(height) - 1) * rowPixels;
        std::vector<uint32_t> surfaces[2];
        const SimdForm forms[2] = {simdWasm128, simdPlain};
        for (int k = 0; k < 2; k++) {
            surfaces[k].assign(rowPixels * static_cast<size_t>(height), 0xDEADBEEF);
            blitToSurface(forms[k], surfaces[k].data() + (pitch < 0 ? lastRow : 0), &source, width,
                          height, pitch);
        }
        if (surfaces[0] != surfaces[1]) return tried;
    }
    return 0;
}

// The levels of the first `calls` calls of the page's track
// (engine/level_record.h).
QUIVELLE_EXPORT(quivelle_levels) const uint8_t *levels(int32_t calls) {
    static std::vector<uint8_t> recorded;
    recorded = recordLevels(pageFeed().track(), calls);
    return recorded.data();
}
