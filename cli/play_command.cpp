// quivelle play: a window that plays a song and draws the module live, each
// picture from the sound being heard as it is shown.
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "cli/commands.h"
#include "cli/interrupt.h"
#include "cli/media/streamed_song.h"
#include "cli/options.h"
#include "cli/terminal_text.h"
#include "cli/usage_failure.h"
#include "cli/window/audio_capture.h"
#include "cli/window/audio_devices.h"
#include "cli/window/audio_output.h"
#include "cli/window/display.h"
#include "cli/window/play_overlay.h"
#include "cli/window/screenshot.h"
#include "cli/window/sdl_handles.h"
#include "cli/window/window_canvas.h"
#include "cli/window/window_icon.h"
#include "engine/demo_track.h"
#include "engine/failure.h"
#include "engine/module_loader.h"
#include "engine/visualizer.h"

namespace {

struct PlayOptions {
    std::optional<std::string> audioPath;  // without it, the demo
    std::string size = "1280x720";
    bool fullscreen = false;
    bool doubleRows = false;
    bool input = false;
    std::string inputDevice;
    bool listDevices = false;
    std::string duration;  // seconds, or [[HH:]MM:]SS[.frac]
    std::filesystem::path modulePath;
};

// --duration, when given: a time more than zero.
std::optional<double> playDuration(const std::string &text) {
    if (text.empty()) return std::nullopt;
    const double seconds = parseTime(text, "--duration");
    if (!(seconds > 0)) throw UsageFailure("--duration " + text + ": must be more than 0 seconds");
    return seconds;
}

// Where the sound comes from: a song (or the demo) played on the output
// device (or, with no device, on a silent clock), or the recording device's
// latest samples.
struct Sound {
    std::unique_ptr<SoundSource> song;
    std::unique_ptr<AudioOutput> output;
    std::unique_ptr<AudioCapture> capture;
    AudioTrack recent;

    // The sample being heard now.
    int64_t now() {
        if (!capture) {
            const int64_t heard = output->heardSample();
            song->follow(heard);
            return heard;
        }
        capture->latest(&recent);
        return recent.firstSample + recent.sampleCount();
    }
    // Calls use() with the sound up to now.
    void withSamples(const std::function<void(const AudioTrack &)> &use) {
        if (capture)
            use(recent);
        else
            song->withSamples(use);
    }
};

// One running play command.
struct Session {
    sdl::Window window;
    Sound sound;
    Visualizer visualizer;
    std::unique_ptr<WindowCanvas> canvas;
    PlayOverlay overlay;
    const StreamedSong *streamed = nullptr;  // the song, when it is decoded as it plays
    bool paused = false;
    bool quit = false;
    bool overlayFailed = false;
    bool pointerSeen = false;  // the pointer's place in the window is known
    std::optional<Uint64> stirred =
        std::nullopt;  // the last key or mouse move: the overlay shows after it

    // How long the song is, in samples, where that is known.
    int64_t length() const {
        if (streamed) return streamed->length();
        return sound.song ? sound.song->end() : 0;
    }
};

void saveScreenshotOf(WindowCanvas *canvas) {
    try {
        const WindowCanvas::Picture picture = canvas->picture();
        if (picture.width == 0) return;
        const auto saved = saveScreenshot(picture.pixels.data(), picture.width, picture.height);
        std::printf("saved %s\n", saved.string().c_str());
        std::fflush(stdout);
    } catch (const Failure &error) {
        warn(std::string("screenshot not saved: ") + error.what());
    }
}

void toggleFullscreen(SDL_Window *window) {
    const bool full = SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void handleKey(Session *session, SDL_Keycode key) {
    AudioOutput *output = session->sound.output.get();
    switch (key) {
        case SDLK_q:
        case SDLK_ESCAPE:
            session->quit = true;
            break;
        case SDLK_SPACE:
            session->paused = !session->paused;
            if (output) output->setPaused(session->paused);
            break;
        case SDLK_f:
            toggleFullscreen(session->window.get());
            break;
        case SDLK_LEFT:
            if (output) output->seek(-5);
            break;
        case SDLK_RIGHT:
            if (output) output->seek(5);
            break;
        case SDLK_s:
            saveScreenshotOf(session->canvas.get());
            break;
        default:
            break;
    }
}

void handleEvents(Session *session) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT) session->quit = true;
        if (event.type == SDL_KEYDOWN) handleKey(session, event.key.keysym.sym);
        // A window that opens or moves under a still pointer is told of a
        // motion as the pointer enters it: only the pointer's moves inside
        // the window, after that, stir the overlay.
        const bool moved = event.type == SDL_MOUSEMOTION && session->pointerSeen;
        if (event.type == SDL_MOUSEMOTION) session->pointerSeen = true;
        if (event.type == SDL_KEYDOWN || event.type == SDL_MOUSEBUTTONDOWN || moved)
            session->stirred = SDL_GetTicks64();
        if (event.type == SDL_WINDOWEVENT) {
            if (event.window.event == SDL_WINDOWEVENT_ENTER ||
                event.window.event == SDL_WINDOWEVENT_LEAVE)
                session->pointerSeen = false;
            session->canvas->handle(event.window);
        }
    }
}

// The window shows the module's newest picture: on a display faster than the
// module's clock, a picture stays up for more than one refresh. Paused, the
// last picture stays and the spin does not move on.
void drawFrame(Session *session) {
    Sound &sound = session->sound;
    const int64_t sample = sound.now();
    WindowCanvas::Draw draw;
    if (!session->paused && session->visualizer.due(sample))
        draw = [&](const HostSurface &surface, bool oddRowsAreBlack) {
            sound.withSamples([&](const AudioTrack &samples) {
                session->visualizer.show(samples, sample, surface, oddRowsAreBlack);
            });
        };
    // The song, where it is and how long it lasts, over the picture for a
    // few seconds after a key or the mouse moves, and while paused.
    WindowCanvas::Overlay overlay;
    const bool stirred = session->stirred && SDL_GetTicks64() - *session->stirred < 3000;
    if ((session->paused || stirred) && !session->overlayFailed) {
        session->overlay.setLength(static_cast<double>(session->length()) / AudioTrack::sampleRate);
        overlay.rows = PlayOverlay::rows;
        overlay.draw = [&](const HostSurface &band) {
            try {
                session->overlay.draw(band, static_cast<double>(sample) / AudioTrack::sampleRate,
                                      session->paused);
            } catch (const Failure &failure) {
                warn(std::string("warning: ") + failure.what() + "; playing on without it");
                session->overlayFailed = true;
            }
        };
    }
    session->canvas->show(draw, overlay);
}

// Vsync paces the loop where the display has it; this keeps it to the
// display's rate where it does not (a virtual display, a software renderer).
class FramePacer {
  public:
    FramePacer() : next_(SDL_GetTicks64()) {
        SDL_DisplayMode mode;
        if (SDL_GetCurrentDisplayMode(0, &mode) == 0 && mode.refresh_rate > 0)
            refresh_ = mode.refresh_rate;
    }

    // Waits until the next frame is due; after a slow frame, starts afresh.
    void wait() {
        next_ += 1000 / refresh_;
        const Uint64 now = SDL_GetTicks64();
        if (next_ > now)
            SDL_Delay(static_cast<Uint32>(next_ - now));
        else
            next_ = now;
    }

  private:
    int refresh_ = 60;
    Uint64 next_;
};

bool listening(const PlayOptions &options) {
    return options.input || !options.inputDevice.empty();
}

// What --input or --input-device listens to: a device's name, or empty for
// the default recording device. Lists the devices, so SDL's audio must not
// have started yet.
std::string chooseInput(const PlayOptions &options) {
    const std::vector<AudioDevice> devices = listAudioDevices();
    if (!options.inputDevice.empty()) return findRecordingDevice(devices, options.inputDevice);
    std::string monitor = defaultMonitor(devices);
    if (monitor.empty())
        std::fprintf(stderr,
                     "quivelle: warning: --input: no monitor of the default playback device; "
                     "listening to the default recording device\n");
    return monitor;
}

Sound openSound(const std::optional<std::string> &input, std::unique_ptr<SoundSource> song) {
    Sound sound;
    sound.song = std::move(song);
    if (input) {
        sound.capture = std::make_unique<AudioCapture>(*input);
        return sound;
    }
    std::string warning;
    sound.output = std::make_unique<AudioOutput>(sound.song.get(), &warning);
    if (!warning.empty()) warn("warning: " + warning);
    sound.output->setPaused(false);
    return sound;
}

void play(const PlayOptions &options) {
    // Interrupts are the program's, as for every command: SDL would make
    // Ctrl-C and a termination request a quit, and the exit status 0.
    catchInterrupts();
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    const PictureSize size = parseSize(options.size, 2, 2, 7680, 4320);
    requireDisplayEnvironment();
    const LoadedModule module(options.modulePath);
    // A song is decoded as it plays; the demo is made whole.
    std::unique_ptr<SoundSource> song;
    const StreamedSong *streamed = nullptr;
    std::string heard;
    if (!listening(options) && options.audioPath) {
        auto opened = std::make_unique<StreamedSong>(*options.audioPath);
        heard = opened->title();
        streamed = opened.get();
        song = std::move(opened);
    } else if (!listening(options)) {
        AudioTrack demo = synthesizeDemoTrack();
        heard = demo.name;
        song = std::make_unique<HeldSound>(std::move(demo));
    }

    // The window's class (X11) and app id (Wayland), which the desktop
    // matches with quivelle.desktop and its icon, unless the user set them.
    SDL_setenv("SDL_VIDEO_X11_WMCLASS", "quivelle", 0);
    SDL_setenv("SDL_VIDEO_WAYLAND_WMCLASS", QUIVELLE_APP_ID, 0);
    sdl::Subsystems video(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    requireDisplay(video);
    std::optional<std::string> input;
    if (listening(options)) input = chooseInput(options);
    silenceAlsaMessages();
    sdl::Subsystems audio(SDL_INIT_AUDIO);

    if (input) heard = input->empty() ? "default recording device" : *input;
    // The name the desktop knows it by (quivelle.desktop), and what plays.
    const std::string title = "Quivelle \xe2\x80\x94 " + heard;
    sdl::Window window = openWindow(title, size.width, size.height, options.fullscreen);
    std::unique_ptr<WindowCanvas> canvas = openCanvas(window.get());
    // Once the renderer has made the window for good.
    setWindowIcon(window.get());
    SDL_ShowWindow(window.get());
    Session session{std::move(window),
                    openSound(input, std::move(song)),
                    Visualizer(module.descriptor, options.doubleRows),
                    std::move(canvas),
                    PlayOverlay(heard, 0),
                    streamed};
    session.visualizer.restart();

    const std::optional<double> duration = playDuration(options.duration);
    const Uint64 started = SDL_GetTicks64();
    FramePacer pacer;
    for (;;) {
        handleEvents(&session);
        const bool timeUp =
            duration && static_cast<double>(SDL_GetTicks64() - started) >= *duration * 1000;
        if (session.quit || timeUp || interrupted() ||
            (session.sound.output && session.sound.output->finished()))
            break;
        drawFrame(&session);
        pacer.wait();
    }
    // A song that could not be decoded to its end played what there was.
    if (streamed && streamed->failure()) std::rethrow_exception(streamed->failure());
}

}  // namespace

void addPlayCommand(CLI::App &app) {
    auto *command =
        app.add_subcommand("play",
                           "Play a song in a window with the visualization drawn live. "
                           "Without AUDIO, plays the built-in demo track.\n"
                           "Keys: Space pause, F full screen, S save a PNG screenshot, "
                           "Left/Right seek 5 s, Q or Escape quit. A key or a mouse move "
                           "shows the song, its position and length for 3 s.");
    auto options = std::make_shared<PlayOptions>();
    command->add_option("AUDIO", options->audioPath,
                        "Audio file in any format FFmpeg reads, or - for standard input");
    command->add_option("--size", options->size, "Window size WxH")->capture_default_str();
    command->add_flag("--fullscreen", options->fullscreen, "Start in full screen");
    command->add_flag("--double-rows", options->doubleRows,
                      "Copy each drawn row into the row below, not black");
    command->add_flag("--input", options->input,
                      "Show the sound the desktop plays, instead of a file: the monitor of the "
                      "default playback device, or else the default recording device");
    command
        ->add_option("--input-device", options->inputDevice,
                     "Show live sound from this recording device or monitor: its name or a "
                     "part of it that no other name has (see --list-devices)")
        ->type_name("NAME");
    command->add_flag("--list-devices", options->listDevices,
                      "List the playback and recording devices, monitors marked, one a line, "
                      "and exit");
    command->add_option("--duration", options->duration,
                        "Quit after this long: seconds or [[HH:]MM:]SS[.frac]");
    addModuleOption(command, &options->modulePath);
    command->callback([options] {
        if (options->listDevices) {
            if (options->audioPath) throw UsageFailure("--list-devices takes no AUDIO");
            for (const AudioDevice &device : listAudioDevices())
                std::printf("%s\n", describe(device).c_str());
            return;
        }
        if (listening(*options) && options->audioPath)
            throw UsageFailure((options->input ? "--input" : "--input-device") +
                               std::string(" and AUDIO exclude each other"));
        playDuration(options->duration);  // checked before a window opens
        play(*options);
    });
}
