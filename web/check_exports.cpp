// What a test, or anyone checking a build, asks of the WebAssembly: the
// trace protocol of quivelle trace (engine/trace_surface.h), and the levels
// the analysis gives a track.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "engine/level_record.h"
#include "engine/trace_surface.h"
#include "module/export/descriptor.h"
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
QUIVELLE_EXPORT(quivelle_trace_result) int32_t traceResult() {
    return trace->result;
}

// The levels of the first `calls` calls of the page's track
// (engine/level_record.h).
QUIVELLE_EXPORT(quivelle_levels) const uint8_t *levels(int32_t calls) {
    static std::vector<uint8_t> recorded;
    recorded = recordLevels(pageTrack(), calls);
    return recorded.data();
}
