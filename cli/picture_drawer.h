// Has the module draw on a thread of its own, so that a render analyses
// the sound of the next picture while the module draws the last one.
//
//   PictureDrawer drawer(&visualizer);
//   drawer.start(surface, true);   // draws what visualizer.analyze() left in
//                                  // drawer.calls(), on the drawing thread
//   ... visualizer.analyze(track, next, &drawer.nextCalls()) ...
//   drawer.wait();                 // the surface is drawn (true: by the module)
//
// One picture is drawn at a time: start() hands over calls() and swaps in
// nextCalls() for the next one; wait() must come between two start()s. The
// visualizer's draw() runs only on the drawing thread while a picture is
// being drawn, its analyze() only on the caller's, as the Visualizer
// allows. A drawer handed over no picture costs nothing but its thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "engine/host_surface.h"
#include "engine/visualizer.h"

class PictureDrawer {
  public:
    explicit PictureDrawer(Visualizer *visualizer);
    ~PictureDrawer();
    PictureDrawer(const PictureDrawer &) = delete;
    PictureDrawer &operator=(const PictureDrawer &) = delete;

    // The calls the next start() draws, for Visualizer::analyze() to fill.
    std::vector<FrameData> &nextCalls() { return next_; }

    // Begins drawing nextCalls() into `surface`.
    void start(const HostSurface &surface, bool oddRowsAreBlack);
    // Returns once the picture begun last is drawn: whether the module drew
    // it (Visualizer::draw()).
    bool wait();

  private:
    void drawLoop();

    Visualizer *visualizer_;
    std::vector<FrameData> next_, drawing_;
    HostSurface surface_{nullptr, 0, 0, 0};
    bool oddRowsAreBlack_ = false;
    bool drew_ = false;  // what draw() said of the picture drawn last
    // Pictures asked for and drawn, counted modulo 2^32; 32 bits, so that
    // waiting on them is a futex of its own, woken at once.
    std::atomic<uint32_t> asked_{0}, drawn_{0};
    std::atomic<bool> ending_{false};  // asked with the last count: stop
    std::thread thread_;
};
