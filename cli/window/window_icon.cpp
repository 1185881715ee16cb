/*
 * Decodes the embedded PNG, converts it to RGBA at its own size and hands SDL a temporary surface
 * over those pixels. Each step feeds the next, and a failed conversion or allocation throws before
 * the window is touched.
 */
#include "cli/window/window_icon.h"

#include <memory>
#include <new>
#include <string_view>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

#include "cli/media/ffmpeg_handles.h"
#include "cli/media/picture_file.h"
#include "engine/failure.h"

// The PNG the build embeds (cli/window/CMakeLists.txt).
extern const std::string_view quivelleWindowIconPng;

namespace {

struct SurfaceFreer {
    void operator()(SDL_Surface *surface) const { SDL_FreeSurface(surface); }
};

}  // namespace

void setWindowIcon(SDL_Window *window) {
    const ffmpeg::Frame icon = decodePictureBytes(quivelleWindowIconPng, "the window's icon");
    const int width = icon->width, height = icon->height;
    // Straight (not premultiplied) RGBA, as PNG holds it and SDL takes it.
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    // Source and target sizes are equal, so only the pixel format changes and SWS_POINT has
    // nothing to interpolate.
    const ffmpeg::Scaler scaler(
        sws_getContext(width, height, static_cast<AVPixelFormat>(icon->format), width, height,
                       AV_PIX_FMT_RGBA, SWS_POINT, nullptr, nullptr, nullptr));
    if (!scaler) throw std::bad_alloc();
    uint8_t *const rows[] = {pixels.data()};
    const int pitch[] = {width * 4};
    if (sws_scale(scaler.get(), icon->data, icon->linesize, 0, height, rows, pitch) != height)
        throw Failure("the window's icon: FFmpeg could not convert its picture");
    // The surface borrows the vector's memory, and freeing it leaves that memory alone. Being
    // declared after `pixels`, it is destroyed first.
    const std::unique_ptr<SDL_Surface, SurfaceFreer> surface(SDL_CreateRGBSurfaceWithFormatFrom(
        pixels.data(), width, height, 32, width * 4, SDL_PIXELFORMAT_RGBA32));
    if (!surface) throw std::bad_alloc();
    // SDL copies the picture into the window's own property.
    SDL_SetWindowIcon(window, surface.get());
}
