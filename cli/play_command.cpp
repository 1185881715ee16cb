// quivelle play: a window that plays a song and draws the module live, each
// picture from the sound being heard as it is shown.
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "player/audio_capture.h"
#include "player/audio_decoder.h"
#include "player/audio_output.h"
#include "player/commands.h"
#include "player/demo_track.h"
#include "player/failure.h"
#include "player/module_loader.h"
#include "player/screenshot.h"
#include "player/sdl_handles.h"
#include "player/visualizer.h"

namespace {

struct PlayOptions {
    std::string audioPath;
    std::string size = "1280x720";
    bool fullscreen = false;
    bool doubleRows = false;
    bool input = false;
    std::optional<double> duration;
    std::filesystem::path modulePath;
};

// The module's surface: as many pixels as the window shows, redrawn in full
// each frame and handed to SDL as a texture of the same size.
struct Picture {
    std::vector<uint32_t> pixels;
    Texture texture;
    int width = 0;
    int height = 0;

    Surface surface() { return Surface{pixels.data(), width, height, width}; }

    void fit(SDL_Renderer *renderer, int newWidth, int newHeight) {
        if (texture && newWidth == width && newHeight == height) return;
        texture.reset(SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888,
                                        SDL_TEXTUREACCESS_STREAMING, newWidth, newHeight));
        if (!texture)
            throw Failure(std::string("cannot make a picture of the window's size (") +
                          SDL_GetError() + ")");
        width = newWidth;
        height = newHeight;
        pixels.assign(static_cast<size_t>(width) * height, 0);
    }
};

const std::string noDisplayHint = "; to make a video without a display, use quivelle render";

bool environmentSet(const char *name) {
    const char *value = SDL_getenv(name);
    return value && *value;
}

// Before SDL starts: without a display named, SDL would try every driver
// (and print their complaints) before settling on an invisible one.
void requireDisplayEnvironment() {
    if (!environmentSet("SDL_VIDEODRIVER") && !environmentSet("DISPLAY") &&
        !environmentSet("WAYLAND_DISPLAY"))
        throw Failure("no display to open a window on (DISPLAY is not set)" + noDisplayHint);
}

// SDL falls back to an off-screen driver where no display answers; a
// window there would show nobody anything.
void requireDisplay(const SdlSubsystems &video) {
    if (!video.ok())
        throw Failure(std::string("no display to open a window on (") + SDL_GetError() + ")" +
                      noDisplayHint);
    const std::string driver = SDL_GetCurrentVideoDriver();
    if (!environmentSet("SDL_VIDEODRIVER") && (driver == "offscreen" || driver == "dummy"))
        throw Failure("no display to open a window on" + noDisplayHint);
}

Window openWindow(const std::string &title, const Size &size, bool fullscreen) {
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    Window window(SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   size.width, size.height, flags));
    if (!window) throw Failure(std::string("cannot open a window (") + SDL_GetError() + ")");
    return window;
}

// True when the renderer draws through OpenGL on the CPU (llvmpipe and the
// like, as on a machine without a GPU or a virtual display).
bool rendersGlOnTheCpu(SDL_Renderer *renderer) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0 ||
        std::string(info.name).find("opengl") == std::string::npos)
        return false;
    using GetString = const unsigned char *(*)(unsigned);
    const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char *name = getString ? getString(0x1F01 /* GL_RENDERER */) : nullptr;
    if (!name) return false;
    const std::string text = reinterpret_cast<const char *>(name);
    return text.find("llvmpipe") != std::string::npos ||
           text.find("softpipe") != std::string::npos || text.find("Software") != std::string::npos;
}

// The GPU's renderer, synchronised to the display, where there is a GPU;
// where OpenGL would only run on the CPU, SDL's own software renderer costs a
// fraction of it.
Renderer openRenderer(SDL_Window *window) {
    Renderer renderer(
        SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC));
    if (renderer && rendersGlOnTheCpu(renderer.get())) renderer.reset();
    if (!renderer) {
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        renderer.reset(SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE));
    }
    if (!renderer) throw Failure(std::string("cannot draw in the window (") + SDL_GetError() + ")");
    return renderer;
}

void play(const PlayOptions &options) {
    const Size size = parseSize(options.size, 2, 2, 7680, 4320);
    requireDisplayEnvironment();
    const LoadedModule module(options.modulePath);
    std::unique_ptr<AudioTrack> track;
    if (!options.input)
        track = std::make_unique<AudioTrack>(
            options.audioPath.empty() ? synthesizeDemoTrack() : decodeAudioFile(options.audioPath));

    SdlSubsystems video(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    requireDisplay(video);
    silenceAlsaMessages();
    SdlSubsystems audio(SDL_INIT_AUDIO);

    const std::string trackName = options.input ? "recording device" : track->name;
    const Window window = openWindow(
        std::string(module.descriptor->displayName) + " - " + trackName, size, options.fullscreen);
    const Renderer renderer = openRenderer(window.get());

    std::unique_ptr<AudioCapture> capture;
    std::unique_ptr<AudioOutput> output;
    AudioTrack recent;
    if (options.input) {
        capture = std::make_unique<AudioCapture>();
    } else {
        std::string warning;
        output = std::make_unique<AudioOutput>(*track, &warning);
        if (!warning.empty()) std::fprintf(stderr, "quivelle: warning: %s\n", warning.c_str());
        output->setPaused(false);
    }

    Visualizer visualizer(module.descriptor, options.doubleRows);
    visualizer.restart();
    Picture picture;
    bool paused = false;
    const Uint64 started = SDL_GetTicks64();
    SDL_DisplayMode mode;
    const int refresh =
        SDL_GetCurrentDisplayMode(0, &mode) == 0 && mode.refresh_rate > 0 ? mode.refresh_rate : 60;
    Uint64 nextFrame = started;

    for (;;) {
        SDL_Event event;
        bool quit = false;
        while (SDL_PollEvent(&event)) {
            if (event.type == SDL_QUIT) quit = true;
            if (event.type != SDL_KEYDOWN) continue;
            switch (event.key.keysym.sym) {
                case SDLK_q:
                case SDLK_ESCAPE:
                    quit = true;
                    break;
                case SDLK_SPACE:
                    paused = !paused;
                    if (output) output->setPaused(paused);
                    break;
                case SDLK_f: {
                    const bool full =
                        SDL_GetWindowFlags(window.get()) & SDL_WINDOW_FULLSCREEN_DESKTOP;
                    SDL_SetWindowFullscreen(window.get(), full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
                    break;
                }
                case SDLK_LEFT:
                    if (output) output->seek(-5);
                    break;
                case SDLK_RIGHT:
                    if (output) output->seek(5);
                    break;
                case SDLK_s:
                    if (picture.width > 0) {
                        try {
                            const auto saved = saveScreenshot(picture.pixels.data(), picture.width,
                                                              picture.height);
                            std::printf("saved %s\n", saved.string().c_str());
                            std::fflush(stdout);
                        } catch (const Failure &error) {
                            std::fprintf(stderr, "quivelle: screenshot not saved: %s\n",
                                         error.what());
                        }
                    }
                    break;
                default:
                    break;
            }
        }
        const Uint64 now = SDL_GetTicks64();
        if (quit || (options.duration && now - started >= *options.duration * 1000) ||
            (output && output->finished()))
            break;

        // Paused, the last picture stays; the spin does not move on. A minimised
        // window has no pixels to draw.
        int width = 0, height = 0;
        SDL_GetRendererOutputSize(renderer.get(), &width, &height);
        if (!paused && width > 0 && height > 0) {
            picture.fit(renderer.get(), width, height);
            if (capture) {
                capture->latest(&recent);
                visualizer.draw(recent, recent.sampleCount(), picture.surface());
            } else {
                visualizer.draw(*track, output->heardSample(), picture.surface());
            }
            SDL_UpdateTexture(picture.texture.get(), nullptr, picture.pixels.data(),
                              picture.width * 4);
        }
        if (picture.texture)
            SDL_RenderCopy(renderer.get(), picture.texture.get(), nullptr, nullptr);
        SDL_RenderPresent(renderer.get());

        // Vsync paces the loop where the display has it; this keeps it to the
        // display's rate where it does not (a virtual display, a software renderer).
        nextFrame += 1000 / refresh;
        const Uint64 after = SDL_GetTicks64();
        if (nextFrame > after)
            SDL_Delay(static_cast<Uint32>(nextFrame - after));
        else
            nextFrame = after;
    }
}

}  // namespace

void addPlayCommand(CLI::App &app) {
    auto *command = app.add_subcommand("play",
                                       "Play a song in a window with the visualization drawn live. "
                                       "Without AUDIO, plays the built-in demo track.\n"
                                       "Keys: Space pause, F full screen, S save a PNG screenshot, "
                                       "Left/Right seek 5 s, Q or Escape quit.");
    auto options = std::make_shared<PlayOptions>();
    command->add_option("AUDIO", options->audioPath, "Audio file in any format FFmpeg reads");
    command->add_option("--size", options->size, "Window size WxH")->capture_default_str();
    command->add_flag("--fullscreen", options->fullscreen, "Start in full screen");
    command->add_flag("--double-rows", options->doubleRows,
                      "Copy each drawn row into the row below, not black");
    command->add_flag("--input", options->input,
                      "Show live sound from the default recording device instead of a file");
    command->add_option("--duration", options->duration, "Quit after this many seconds");
    addModuleOption(command, &options->modulePath);
    command->callback([options] {
        if (options->input && !options->audioPath.empty())
            throw Failure("--input and AUDIO exclude each other");
        play(*options);
    });
}
