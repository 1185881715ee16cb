// The window's icon: Quivelle's own, the one the desktop entry names
// (made from the same SVG at 64x64 by the build and carried inside the
// program, so that it shows wherever the program runs from), set on an
// SDL window for the window manager and the task bar.
#pragma once

#include <SDL.h>

// Throws Failure where the carried picture does not decode (a broken
// build); std::bad_alloc where there is no memory for it.
void setWindowIcon(SDL_Window *window);
