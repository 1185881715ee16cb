#include "cli/window/window_canvas.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "cli/window/display.h"
#include "cli/window/sdl_handles.h"
#include "engine/failure.h"

namespace {

Failure cannotDraw() {
    return Failure(std::string("cannot draw in the window (") + SDL_GetError() + ")");
}

// The bottom rows an overlay covers, as they were under it.
class CoveredRows {
  public:
    // Whether show() has anything to draw: a new picture, an overlay, or
    // one to take away.
    bool wanted(const WindowCanvas::Draw &draw, const WindowCanvas::Overlay &overlay) const {
        return draw || overlay.draw || rows_ > 0;
    }
    // The surface as show() leaves it: the module's new picture, if any,
    // and over it the overlay, if any, in place of the one drawn before.
    void paint(const HostSurface &surface, const WindowCanvas::Draw &draw,
               const WindowCanvas::Overlay &overlay) {
        uncover(surface);
        if (draw) draw(surface, true);
        if (overlay.draw) cover(surface, overlay);
    }
    // Forgets what it kept: the surface is new.
    void forget() { rows_ = 0; }
    // `surface`'s pixels as 0x00RRGGBB rows, what lies under the overlay
    // in place of it.
    WindowCanvas::Picture picture(const HostSurface &surface) const {
        WindowCanvas::Picture picture;
        picture.width = surface.width;
        picture.height = surface.height;
        picture.pixels.resize(static_cast<size_t>(surface.width) * surface.height);
        for (int row = 0; row < surface.height; row++) {
            const bool kept = rows_ > 0 && row >= top_ && width_ == surface.width;
            std::memcpy(
                &picture.pixels[static_cast<size_t>(row) * surface.width],
                kept ? &kept_[static_cast<size_t>(row - top_) * width_] : start(surface, row),
                static_cast<size_t>(surface.width) * 4);
        }
        return picture;
    }

  private:
    // Puts back what lay under the overlay, if it is drawn: the surface
    // holds the module's picture alone again.
    void uncover(const HostSurface &surface) {
        if (rows_ == 0) return;
        if (surface.width == width_ && surface.height >= top_ + rows_)
            for (int row = 0; row < rows_; row++)
                std::memcpy(start(surface, top_ + row), &kept_[static_cast<size_t>(row) * width_],
                            static_cast<size_t>(width_) * 4);
        rows_ = 0;
    }
    // Draws the overlay over the bottom of `surface`, keeping what lay
    // under it.
    void cover(const HostSurface &surface, const WindowCanvas::Overlay &overlay) {
        const int rows = std::clamp(overlay.rows(surface.width, surface.height), 0, surface.height);
        if (rows == 0) return;
        width_ = surface.width;
        top_ = surface.height - rows;
        kept_.resize(static_cast<size_t>(rows) * width_);
        for (int row = 0; row < rows; row++)
            std::memcpy(&kept_[static_cast<size_t>(row) * width_], start(surface, top_ + row),
                        static_cast<size_t>(width_) * 4);
        rows_ = rows;
        overlay.draw(HostSurface{start(surface, top_), surface.width, rows, surface.pitch});
    }
    static uint32_t *start(const HostSurface &surface, int row) {
        return surface.pixels + static_cast<ptrdiff_t>(row) * surface.pitch;
    }
    std::vector<uint32_t> kept_;
    int top_ = 0, rows_ = 0, width_ = 0;
};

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

    void show(const Draw &draw, const Overlay &overlay) override {
        int width = 0, height = 0;
        SDL_GetRendererOutputSize(renderer_.get(), &width, &height);
        if (width > 0 && height > 0) {
            fit(width, height);
            if (covered_.wanted(draw, overlay)) {
                covered_.paint(lock(), draw, overlay);
                unlock();
            }
        }
        copyToWindow();
        SDL_RenderPresent(renderer_.get());
    }

    void handle(const SDL_WindowEvent &) override {}  // every show() draws the whole window

    Picture picture() override {
        if (!texture_) return Picture{};
        const Picture picture = covered_.picture(lock());
        unlock();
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
        covered_.forget();
        if (!keepsPixels_) own_.assign(static_cast<size_t>(width) * height, 0);
        const HostSurface pixels = lock();
        for (int row = 0; row < height; row++)
            std::memset(pixels.pixels + static_cast<ptrdiff_t>(row) * pixels.pitch, 0,
                        static_cast<size_t>(width) * 4);
        unlock();
    }

    // The pixels that persist from one lock to the next: the texture's, or
    // the canvas's own, copied into the texture as it unlocks.
    HostSurface lock() {
        if (SDL_LockTexture(texture_.get(), nullptr, &locked_, &lockedPitch_) != 0)
            throw cannotDraw();
        if (!keepsPixels_) return HostSurface{own_.data(), width_, height_, width_};
        return HostSurface{static_cast<uint32_t *>(locked_), width_, height_, lockedPitch_ / 4};
    }
    void unlock() {
        if (!keepsPixels_)
            for (int row = 0; row < height_; row++)
                std::memcpy(
                    static_cast<uint8_t *>(locked_) + static_cast<ptrdiff_t>(row) * lockedPitch_,
                    &own_[static_cast<size_t>(row) * width_], static_cast<size_t>(width_) * 4);
        SDL_UnlockTexture(texture_.get());
    }

    void copyToWindow() {
        if (texture_) SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, nullptr);
    }

    sdl::Renderer renderer_;
    sdl::Texture texture_;
    int width_ = 0;
    int height_ = 0;
    bool keepsPixels_ = false;
    std::vector<uint32_t> own_;  // where the renderer does not keep them
    void *locked_ = nullptr;
    int lockedPitch_ = 0;
    CoveredRows covered_;
};

// The window's own surface: the module draws where the window system reads.
class SurfaceCanvas final : public WindowCanvas {
  public:
    explicit SurfaceCanvas(SDL_Window *window) : window_(window) {}

    void show(const Draw &draw, const Overlay &overlay) override {
        SDL_Surface *surface = SDL_GetWindowSurface(window_);
        if (!surface) throw cannotDraw();
        if (surface != surface_) {
            SDL_FillRect(surface, nullptr, 0);
            surface_ = surface;
            covered_.forget();
            unshown_ = true;
        }
        if (surface->w > 0 && surface->h > 0 && covered_.wanted(draw, overlay)) {
            covered_.paint(pixelsOf(surface), draw, overlay);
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
        return surface_ ? covered_.picture(pixelsOf(surface_)) : Picture{};
    }

  private:
    static HostSurface pixelsOf(SDL_Surface *surface) {
        return HostSurface{static_cast<uint32_t *>(surface->pixels), surface->w, surface->h,
                           surface->pitch / 4};
    }

    SDL_Window *window_;
    SDL_Surface *surface_ = nullptr;  // the surface last cleared, until a resize
    bool unshown_ = false;
    CoveredRows covered_;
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
