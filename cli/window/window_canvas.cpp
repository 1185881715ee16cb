#include "cli/window/window_canvas.h"

#include <cstring>
#include <string>

#include "cli/window/display.h"
#include "cli/window/sdl_handles.h"
#include "engine/failure.h"

namespace {

Failure cannotDraw() {
    return Failure(std::string("cannot draw in the window (") + SDL_GetError() + ")");
}

// A streaming texture of the renderer's output size, drawn into while it is
// locked and copied to the whole window.
class TextureCanvas final : public WindowCanvas {
  public:
    explicit TextureCanvas(sdl::Renderer renderer) : renderer_(std::move(renderer)) {
        // These keep a locked texture's pixels in a buffer of their own
        // from one lock to the next; the others may hand out fresh memory.
        SDL_RendererInfo info{};
        SDL_GetRendererInfo(renderer_.get(), &info);
        const std::string name = info.name ? info.name : "";
        keepsPixels_ = name == "opengl" || name == "opengles2" || name == "software";
    }

    void show(const Draw &draw) override {
        int width = 0, height = 0;
        SDL_GetRendererOutputSize(renderer_.get(), &width, &height);
        if (width > 0 && height > 0) {
            fit(width, height);
            if (draw) {
                draw(lock(), keepsPixels_);
                SDL_UnlockTexture(texture_.get());
            }
        }
        copyToWindow();
        SDL_RenderPresent(renderer_.get());
    }

    void handle(const SDL_WindowEvent &) override {}  // every show() draws the whole window

    Picture picture() override {
        Picture picture;
        if (!texture_) return picture;
        copyToWindow();
        picture.pixels.resize(static_cast<size_t>(width_) * height_);
        if (SDL_RenderReadPixels(renderer_.get(), nullptr, SDL_PIXELFORMAT_RGB888,
                                 picture.pixels.data(), width_ * 4) != 0)
            throw cannotDraw();
        picture.width = width_;
        picture.height = height_;
        return picture;
    }

  private:
    // A texture of the window's size; a new one starts black.
    void fit(int width, int height) {
        if (texture_ && width == width_ && height == height_) return;
        texture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_RGB888,
                                         SDL_TEXTUREACCESS_STREAMING, width, height));
        if (!texture_)
            throw Failure(std::string("cannot make a picture of the window's size (") +
                          SDL_GetError() + ")");
        width_ = width;
        height_ = height;
        const HostSurface pixels = lock();
        std::memset(pixels.pixels, 0, static_cast<size_t>(pixels.pitch) * 4 * height);
        SDL_UnlockTexture(texture_.get());
    }

    HostSurface lock() {
        void *pixels = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(texture_.get(), nullptr, &pixels, &pitch) != 0) throw cannotDraw();
        return HostSurface{static_cast<uint32_t *>(pixels), width_, height_, pitch / 4};
    }

    void copyToWindow() {
        if (texture_) SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, nullptr);
    }

    sdl::Renderer renderer_;
    sdl::Texture texture_;
    int width_ = 0;
    int height_ = 0;
    bool keepsPixels_ = false;
};

// The window's own surface: the module draws where the window system reads.
class SurfaceCanvas final : public WindowCanvas {
  public:
    explicit SurfaceCanvas(SDL_Window *window) : window_(window) {}

    void show(const Draw &draw) override {
        SDL_Surface *surface = SDL_GetWindowSurface(window_);
        if (!surface) throw cannotDraw();
        if (surface != surface_) {
            SDL_FillRect(surface, nullptr, 0);
            surface_ = surface;
            unshown_ = true;
        }
        if (draw && surface->w > 0 && surface->h > 0) {
            draw(pixelsOf(surface), true);
            unshown_ = true;
        }
        // The window keeps what it was last given until it is covered and
        // uncovered; only then, or after a new picture, does it need it again.
        if (unshown_ && SDL_UpdateWindowSurface(window_) != 0) throw cannotDraw();
        unshown_ = false;
    }

    void handle(const SDL_WindowEvent &event) override {
        if (event.event == SDL_WINDOWEVENT_EXPOSED) unshown_ = true;
        // SDL makes the window a new surface, which may lie where the old one
        // did; the old one is not to be read any more.
        if (event.event == SDL_WINDOWEVENT_SIZE_CHANGED) surface_ = nullptr;
    }

    Picture picture() override {
        Picture picture;
        if (!surface_) return picture;
        const HostSurface from = pixelsOf(surface_);
        picture.width = from.width;
        picture.height = from.height;
        picture.pixels.resize(static_cast<size_t>(from.width) * from.height);
        for (int row = 0; row < from.height; row++)
            std::memcpy(&picture.pixels[static_cast<size_t>(row) * from.width],
                        from.pixels + static_cast<ptrdiff_t>(row) * from.pitch,
                        static_cast<size_t>(from.width) * 4);
        return picture;
    }

  private:
    static HostSurface pixelsOf(SDL_Surface *surface) {
        return HostSurface{static_cast<uint32_t *>(surface->pixels), surface->w, surface->h,
                           surface->pitch / 4};
    }

    SDL_Window *window_;
    SDL_Surface *surface_ = nullptr;  // the surface last cleared, until a resize
    bool unshown_ = false;
};

}  // namespace

std::unique_ptr<WindowCanvas> openCanvas(SDL_Window *window) {
    if (sdl::Renderer gpu = openGpuRenderer(window))
        return std::make_unique<TextureCanvas>(std::move(gpu));
    // The window system's own surface, not one SDL would make through
    // OpenGL (on the CPU again). The module draws 0x00RRGGBB: a surface of
    // another format gets the picture through SDL's software renderer.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    const SDL_Surface *surface = SDL_GetWindowSurface(window);
    if (surface && surface->format->format == SDL_PIXELFORMAT_RGB888)
        return std::make_unique<SurfaceCanvas>(window);
    return std::make_unique<TextureCanvas>(openSoftwareRenderer(window));
}
