/*
 * Turns the block of sound now heard into a picture. show() holds the capture's lock throughout:
 * it finds the block's moment, brings the visualizer into step after a restart or a hidden spell,
 * fits the pixel buffer to the size asked and draws into it. The pixels stay between calls for the
 * dock to paint.
 */
#include "audacious/dock_picture.h"

#include <libaudcore/runtime.h>

#include <algorithm>
#include <mutex>

#include "audacious/shared_capture.h"
#include "engine/private_module.h"
#include "engine/visualizer.h"

struct DockPicture::Drawing {
    explicit Drawing(const std::string &module)
        : module(module), visualizer(this->module.loaded().descriptor, false) {
        visualizer.restart();
    }
    // Declared before the visualizer, which is built from its descriptor: members are destroyed in
    // reverse order, so the module outlives it.
    PrivateModule module;
    Visualizer visualizer;
};

DockPicture::DockPicture(const std::string &module) : drawing_(std::make_unique<Drawing>(module)) {}

// Defined here, where Drawing is complete, as unique_ptr needs to delete it.
DockPicture::~DockPicture() = default;

void DockPicture::clear() {
    // The capture counts up from 0, so -1 never matches and the next moment found restarts the
    // visualizer.
    restarts_ = -1;
    std::fill(pixels_.begin(), pixels_.end(), 0xff000000u);
}

bool DockPicture::show(SharedCapture *capture, const float *block, int channels, int width,
                       int height) {
    Visualizer &visualizer = drawing_->visualizer;
    const std::lock_guard held(capture->lock);
    const int64_t moment = capture->heardSample(block, channels);
    if (moment < 0) return false;  // not captured: a song's first moments, say
    if (capture->restarts != restarts_) {
        // A new song or a seek: the spin starts again where it is heard.
        restarts_ = capture->restarts;
        visualizer.restart(capture->feed.track().firstSample);
        hidden_ = false;
    }
    if (hidden_) visualizer.skipTo(moment);
    hidden_ = false;
    width = std::max(2, width);
    height = std::max(2, height);
    if (width != width_ || height != height_) {
        width_ = width;
        height_ = height;
        AUDINFO("Quivelle: drawing at %dx%d\n", width, height);
        pixels_.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0xff000000u);
    }
    const HostSurface surface{pixels_.data(), width_, height_, width_};
    if (!visualizer.show(capture->feed.track(), moment, surface)) return false;
    for (uint32_t &pixel : pixels_)
        pixel |= 0xff000000u;
    return true;
}
