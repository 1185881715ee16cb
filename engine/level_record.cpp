/*
 * Runs a track from its first sample through one band analyzer, call after call, and packs each
 * call's band levels end to end into one byte array.
 */
#include "engine/level_record.h"

#include <cstring>
#include <memory>

#include "engine/band_analyzer.h"
#include "engine/visualizer.h"

std::vector<uint8_t> recordLevels(const AudioTrack &track, int32_t calls) {
    constexpr size_t callBytes = sizeof FrameData::bandLevels;
    // A zero or negative count gives an empty array, and the loop below does not run.
    std::vector<uint8_t> levels(callBytes * static_cast<size_t>(calls > 0 ? calls : 0));
    auto analyzer = std::make_unique<BandAnalyzer>();
    auto frame = std::make_unique<FrameData>();
    for (int32_t call = 0; call < calls; call++) {
        analyzer->analyze(track, track.firstSample + int64_t{call} * Visualizer::samplesPerCall,
                          static_cast<uint32_t>(call), frame.get());
        std::memcpy(&levels[callBytes * static_cast<size_t>(call)], frame->bandLevels, callBytes);
    }
    return levels;
}
