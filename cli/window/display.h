// Opening a window to draw in: a display that will show it, the window, and
// the renderer that puts pictures into it. Each throws Failure saying what
// is missing, with a hint for making a video without a display instead.
#pragma once

#include <string>

#include "cli/window/sdl_handles.h"

// Before SDL starts: without a display named, SDL would try every driver
// (and print their complaints) before settling on an invisible one.
void requireDisplayEnvironment();

// After SDL's video starts: SDL falls back to an off-screen driver where no
// display answers, and a window there would show nobody anything.
void requireDisplay(const sdl::Subsystems &video);

// The window, hidden until SDL_ShowWindow: making a renderer may make the
// window again (SDL does so to try OpenGL), and the desktop should see only
// the window that stays.
sdl::Window openWindow(const std::string &title, int width, int height, bool fullscreen);

// The GPU's renderer, synchronised to the display; null where there is no
// GPU to draw with (OpenGL would only run on the CPU).
sdl::Renderer openGpuRenderer(SDL_Window *window);

// SDL's own software renderer, for a window whose surface the module cannot
// draw into itself.
sdl::Renderer openSoftwareRenderer(SDL_Window *window);
