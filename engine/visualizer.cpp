#include "engine/visualizer.h"

#include <cstring>

Visualizer::Visualizer(const ModuleDescriptor *module, bool doubleRows)
    : module_(module), doubleRows_(doubleRows), frame_(std::make_unique<FrameData>()) {
    std::memset(frame_.get(), 0, sizeof(FrameData));
}

void Visualizer::restart() {
    module_->initialize();
    frameIndex_ = 0;
}

void Visualizer::draw(const AudioTrack &track, int64_t endSample, const HostSurface &surface) {
    analyzer_.analyze(track, endSample, frameIndex_++, frame_.get());
    module_->renderFrame(surface.pixels, surface.width, surface.height, surface.pitch,
                         frame_.get());
    fillOddRows(surface);
}

void Visualizer::skip(const AudioTrack &track, int64_t endSample) {
    analyzer_.analyze(track, endSample, frameIndex_++, frame_.get());
    module_->renderFrame(nullptr, 0, 0, 0, frame_.get());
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
