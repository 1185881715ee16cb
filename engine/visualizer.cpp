#include "engine/visualizer.h"

#include <algorithm>
#include <cstring>

Visualizer::Visualizer(const ModuleDescriptor *module, bool doubleRows)
    : module_(module), doubleRows_(doubleRows), frame_(std::make_unique<FrameData>()) {
    std::memset(frame_.get(), 0, sizeof(FrameData));
}

void Visualizer::restart(int64_t startSample) {
    module_->initialize();
    analyzer_.reset();
    startSample_ = startSample;
    nextCall_ = 0;
}

bool Visualizer::show(const AudioTrack &track, int64_t sample, const HostSurface &surface,
                      bool oddRowsBlack) {
    if (!due(sample)) return false;
    const int64_t newest = (sample - startSample_) / samplesPerCall;
    if (newest < nextCall_) nextCall_ = newest;
    // Calls before the newest draw nothing: an empty surface still advances
    // the spin. The host bytes of FrameData carry the call's number.
    const HostSurface none{nullptr, 0, 0, 0};
    for (; nextCall_ <= newest; nextCall_++) {
        const HostSurface &to = nextCall_ == newest ? surface : none;
        analyzer_.analyze(track, startSample_ + nextCall_ * samplesPerCall,
                          static_cast<uint32_t>(nextCall_), frame_.get());
        module_->renderFrame(to.pixels, to.width, to.height, to.pitch, frame_.get());
    }
    if (doubleRows_ || !oddRowsBlack) fillOddRows(surface);
    return true;
}

void Visualizer::skipTo(int64_t sample) {
    if (sample < startSample_) return;
    nextCall_ = std::max(nextCall_, (sample - startSample_) / samplesPerCall);
}

bool Visualizer::due(int64_t sample) const {
    if (sample < startSample_) return false;
    const int64_t newest = (sample - startSample_) / samplesPerCall;
    return newest >= nextCall_ || newest < nextCall_ - 1;
}

void Visualizer::fillOddRows(const HostSurface &surface) const {
    const size_t rowBytes = static_cast<size_t>(surface.width) * 4;
    for (int32_t row = 1; row < surface.height; row += 2) {
        uint32_t *to = surface.pixels + static_cast<ptrdiff_t>(row) * surface.pitch;
        if (doubleRows_)
            std::memcpy(to, to - surface.pitch, rowBytes);
        else
            std::memset(to, 0, rowBytes);
    }
}
