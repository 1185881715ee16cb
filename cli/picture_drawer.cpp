#include "cli/picture_drawer.h"

#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

// A picture takes a fraction of a millisecond to draw or to analyse: each
// side first spins that long for the other, as waking a sleeping thread
// costs as much as the work. Only then does it sleep.
template <typename Done>
void waitFor(const std::atomic<uint32_t> &counter, Done done) {
    for (int spin = 0; spin < 4000; spin++) {
        if (done(counter.load(std::memory_order_acquire))) return;
#if defined(__x86_64__) || defined(__i386__)
        _mm_pause();
#endif
    }
    for (uint32_t seen = counter.load(std::memory_order_acquire); !done(seen);
         seen = counter.load(std::memory_order_acquire))
        counter.wait(seen, std::memory_order_acquire);
}

}  // namespace

PictureDrawer::PictureDrawer(Visualizer *visualizer)
    : visualizer_(visualizer), thread_(&PictureDrawer::drawLoop, this) {}

PictureDrawer::~PictureDrawer() {
    wait();
    ending_.store(true, std::memory_order_relaxed);
    asked_.fetch_add(1, std::memory_order_release);
    asked_.notify_one();
    thread_.join();
}

void PictureDrawer::start(const HostSurface &surface, bool oddRowsAreBlack) {
    std::swap(next_, drawing_);
    surface_ = surface;
    oddRowsAreBlack_ = oddRowsAreBlack;
    asked_.fetch_add(1, std::memory_order_release);
    asked_.notify_one();
}

bool PictureDrawer::wait() {
    const uint32_t asked = asked_.load(std::memory_order_relaxed);
    waitFor(drawn_, [asked](uint32_t drawn) { return drawn == asked; });
    return drew_;
}

void PictureDrawer::drawLoop() {
    for (uint32_t done = 0;;) {
        waitFor(asked_, [done](uint32_t asked) { return asked != done; });
        if (ending_.load(std::memory_order_relaxed)) return;
        drew_ = visualizer_->draw(drawing_, surface_, oddRowsAreBlack_);
        drawn_.store(++done, std::memory_order_release);
        drawn_.notify_one();
    }
}
