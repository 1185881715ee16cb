/*
 * Makes sure there is a display, opens a hidden window on it and picks what draws in it. One check
 * reads the environment and needs no SDL; the other looks at the driver SDL settled on, so it has
 * to follow SDL's video start. Failures are thrown with SDL's own reason where there is one,
 * except that openGpuRenderer() gives a null handle, which lets the caller go on to
 * openSoftwareRenderer().
 */
#include "cli/window/display.h"

#include "engine/failure.h"

namespace {

const std::string noDisplayHint = "; to make a video without a display, use quivelle render";

// A variable set to an empty string counts as unset.
bool environmentSet(const char *name) {
    const char *value = SDL_getenv(name);
    return value && *value;
}

// True when the renderer draws through OpenGL on the CPU (llvmpipe and the
// like, as on a machine without a GPU or a virtual display).
bool rendersGlOnTheCpu(SDL_Renderer *renderer) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0 ||
        std::string(info.name).find("opengl") == std::string::npos)
        return false;
    using GetString = const unsigned char *(*)(unsigned);
    // glGetString answers for the current context, which SDL's OpenGL renderer has made by now;
    // asking SDL for its address avoids linking to OpenGL.
    const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char *name = getString ? getString(0x1F01 /* GL_RENDERER */) : nullptr;
    if (!name) return false;
    const std::string text = reinterpret_cast<const char *>(name);
    return text.find("llvmpipe") != std::string::npos ||
           text.find("softpipe") != std::string::npos || text.find("Software") != std::string::npos;
}

}  // namespace

void requireDisplayEnvironment() {
    if (!environmentSet("SDL_VIDEODRIVER") && !environmentSet("DISPLAY") &&
        !environmentSet("WAYLAND_DISPLAY"))
        throw Failure("no display to open a window on (DISPLAY is not set)" + noDisplayHint);
}

void requireDisplay(const sdl::Subsystems &video) {
    if (!video.ok())
        throw Failure(std::string("no display to open a window on (") + SDL_GetError() + ")" +
                      noDisplayHint);
    const std::string driver = SDL_GetCurrentVideoDriver();
    // A driver named in SDL_VIDEODRIVER is taken as a deliberate choice: with "dummy" there, both
    // checks pass.
    if (!environmentSet("SDL_VIDEODRIVER") && (driver == "offscreen" || driver == "dummy"))
        throw Failure("no display to open a window on" + noDisplayHint);
}

sdl::Window openWindow(const std::string &title, int width, int height, bool fullscreen) {
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
    if (fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    sdl::Window window(SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED,
                                        SDL_WINDOWPOS_CENTERED, width, height, flags));
    if (!window) throw Failure(std::string("cannot open a window (") + SDL_GetError() + ")");
    return window;
}

sdl::Renderer openGpuRenderer(SDL_Window *window) {
    sdl::Renderer renderer(
        SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC));
    // Null thus stands for two cases, no accelerated renderer at all and one that is really the
    // CPU.
    if (renderer && rendersGlOnTheCpu(renderer.get())) renderer.reset();
    return renderer;
}

sdl::Renderer openSoftwareRenderer(SDL_Window *window) {
    sdl::Renderer renderer(SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE));
    if (!renderer) throw Failure(std::string("cannot draw in the window (") + SDL_GetError() + ")");
    return renderer;
}
