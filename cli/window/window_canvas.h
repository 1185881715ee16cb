// The pixels a window shows, lent to the module to draw into directly, with
// no copy of the picture that SDL does not need itself:
//   - with a GPU renderer, a streaming texture's own pixels (SDL_LockTexture),
//     which SDL uploads as it unlocks (where a renderer hands out fresh
//     memory at each lock, a buffer of the canvas's own stands in for them);
//   - where drawing happens on the CPU, the window's own surface, which the
//     window system shows as it is.
// The choice is made once, when the canvas opens. A canvas is cleared to
// black once each time its pixels are new (the first picture, a new window
// size); pictures drawn after that leave the odd rows black where the
// pixels persist, so they need no clearing on every frame.
//
// An overlay (a player's controls) is drawn over the bottom rows of the
// picture in the window alone: what lay under it is kept and put back
// before the module draws again, so the module's picture, and the
// screenshots taken of it, never hold it.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/host_surface.h"

class WindowCanvas {
  public:
    virtual ~WindowCanvas() = default;

    // Draws with `draw`, unless it is null, into the window's pixels at the
    // window's current size, then shows them. draw(surface, oddRowsAreBlack) is
    // told whether the surface's odd rows are black already. Without `draw`,
    // the last picture is shown again. A minimised window draws nothing.
    using Draw = std::function<void(const HostSurface &surface, bool oddRowsAreBlack)>;
    // What is drawn over the picture, when `draw` is set: rows(width,
    // height) rows at the bottom of a window of that size, drawn by
    // draw(band), band being those rows.
    struct Overlay {
        std::function<int(int width, int height)> rows;
        std::function<void(const HostSurface &band)> draw;
    };
    virtual void show(const Draw &draw, const Overlay &overlay) = 0;

    // Tells the canvas what happened to its window (exposed, resized).
    virtual void handle(const SDL_WindowEvent &event) = 0;

    // The picture being shown, without the overlay, as 0x00RRGGBB pixels,
    // width * height of them.
    struct Picture {
        int width = 0;
        int height = 0;
        std::vector<uint32_t> pixels;
    };
    virtual Picture picture() = 0;
};

// Throws Failure when the window can be drawn into neither way.
std::unique_ptr<WindowCanvas> openCanvas(SDL_Window *window);
