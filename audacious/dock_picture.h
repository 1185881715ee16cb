// What an Audacious dock shows, whatever its toolkit: the picture of the
// moment heard, drawn from the sound the effect captured
// (shared_capture.h), at the dock's size in device pixels.
//
//   DockPicture picture(module);       // Failure if the module fails
//   picture.show(&capture, block, channels, width, height)
//       `block` the 512 frames Audacious hands visualizations: found in
//       the capture, it says which moment is heard; the engine's clock
//       moves on to it, 60 calls a second of song time, and the newest call
//       is drawn. True when the picture changed.
//   picture.hide()     the dock is not seen: nothing is drawn or analysed,
//                      and shown again the clock moves on to the sound then
//                      heard
//   picture.clear()    the clock and the spin start again, black
//   picture.pixels(), width(), height()
//       the picture, 0xFFRRGGBB words (the top byte full, as Qt's RGB32 and
//       cairo's RGB24 both take it), width() words a row
//
// Apart from the plugins' own files: Audacious's headers and the engine's
// each have a Visualizer, and only this file sees the engine's.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct SharedCapture;

class DockPicture {
  public:
    explicit DockPicture(const std::string &module);
    ~DockPicture();
    DockPicture(const DockPicture &) = delete;
    DockPicture &operator=(const DockPicture &) = delete;

    bool show(SharedCapture *capture, const float *block, int channels, int width, int height);
    void hide() { hidden_ = true; }
    void clear();

    const std::vector<uint32_t> &pixels() const { return pixels_; }
    int width() const { return width_; }
    int height() const { return height_; }

  private:
    struct Drawing;
    std::unique_ptr<Drawing> drawing_;
    std::vector<uint32_t> pixels_;
    int width_ = 0, height_ = 0;
    int64_t restarts_ = -1;  // the capture's restarts the clock last started at
    bool hidden_ = true;     // nothing drawn since the clock last moved on
};
