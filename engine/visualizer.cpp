/*
 * Turns a sample position into a call number, its distance from the start divided by
 * samplesPerCall. analyze() makes a record for each call owed and advances nextCall_; draw() hands
 * the records to the module in order, then fills the odd rows. restart() comes before the first
 * picture, as the constructor does not initialize the module.
 */
#include "engine/visualizer.h"

#include <algorithm>
#include <cstring>

Visualizer::Visualizer(const ModuleDescriptor *module, bool doubleRows)
    : module_(module), doubleRows_(doubleRows) {}

void Visualizer::restart(int64_t startSample) {
    module_->initialize();
    analyzer_.reset();
    startSample_ = startSample;
    nextCall_ = 0;
}

bool Visualizer::show(const AudioTrack &track, int64_t sample, const HostSurface &surface,
                      bool oddRowsAreBlack) {
    return analyze(track, sample, &calls_) && draw(calls_, surface, oddRowsAreBlack);
}

bool Visualizer::analyze(const AudioTrack &track, int64_t sample, std::vector<FrameData> *calls) {
    calls->clear();
    if (!due(sample)) return false;
    const int64_t newest = (sample - startSample_) / samplesPerCall;
    // Going back rewinds the counter so that one call is made: after call 100, asking for 50 runs
    // 50 alone and leaves nextCall_ at 51.
    if (newest < nextCall_) nextCall_ = newest;
    // The host bytes of FrameData carry the call's number.
    for (; nextCall_ <= newest; nextCall_++)
        analyzer_.analyze(track, startSample_ + nextCall_ * samplesPerCall,
                          static_cast<uint32_t>(nextCall_), &calls->emplace_back());
    return true;
}

bool Visualizer::draw(const std::vector<FrameData> &calls, const HostSurface &surface,
                      bool oddRowsAreBlack) {
    // Calls before the newest draw nothing: an empty surface still advances
    // the spin.
    const HostSurface none{nullptr, 0, 0, 0};
    // Ends up as the newest call's result, and stays 0 when `calls` is empty.
    int32_t drew = 0;
    for (size_t call = 0; call < calls.size(); call++) {
        const HostSurface &to = call + 1 == calls.size() ? surface : none;
        drew = module_->renderFrame(to.pixels, to.width, to.height, to.pitch, &calls[call]);
    }
    if (drew == 0) return false;
    if (doubleRows_ || !oddRowsAreBlack) fillOddRows(surface);
    return true;
}

void Visualizer::skipTo(int64_t sample) {
    if (sample < startSample_) return;
    nextCall_ = std::max(nextCall_, (sample - startSample_) / samplesPerCall);
}

bool Visualizer::due(int64_t sample) const {
    // Division rounds toward zero, so without this a sample just before the start would count as
    // call 0.
    if (sample < startSample_) return false;
    const int64_t newest = (sample - startSample_) / samplesPerCall;
    return newest >= nextCall_ || newest < nextCall_ - 1;
}

void Visualizer::fillOddRows(const HostSurface &surface) const {
    // Taken from the width, not the pitch, so that padding beyond a row's pixels stays untouched.
    const size_t rowBytes = static_cast<size_t>(surface.width) * 4;
    for (int32_t row = 1; row < surface.height; row += 2) {
        uint32_t *to = surface.pixels + static_cast<ptrdiff_t>(row) * surface.pitch;
        if (doubleRows_)
            std::memcpy(to, to - surface.pitch, rowBytes);
        else
            std::memset(to, 0, rowBytes);
    }
}
