// Owning handles for SDL objects, in namespace sdl, and the sound format
// every command asks SDL for.
#pragma once

#include <SDL.h>

#include <memory>

#include "engine/audio_track.h"

namespace sdl {

struct WindowDestroyer {
    void operator()(SDL_Window *window) const { SDL_DestroyWindow(window); }
};
struct RendererDestroyer {
    void operator()(SDL_Renderer *renderer) const { SDL_DestroyRenderer(renderer); }
};
struct TextureDestroyer {
    void operator()(SDL_Texture *texture) const { SDL_DestroyTexture(texture); }
};

using Window = std::unique_ptr<SDL_Window, WindowDestroyer>;
using Renderer = std::unique_ptr<SDL_Renderer, RendererDestroyer>;
using Texture = std::unique_ptr<SDL_Texture, TextureDestroyer>;

// SDL_Init for the given subsystems, SDL_QuitSubSystem when it goes away.
class Subsystems {
  public:
    explicit Subsystems(Uint32 flags) : flags_(flags), ok_(SDL_InitSubSystem(flags) == 0) {}
    ~Subsystems() {
        if (ok_) SDL_QuitSubSystem(flags_);
    }
    Subsystems(const Subsystems &) = delete;
    Subsystems &operator=(const Subsystems &) = delete;
    bool ok() const { return ok_; }

  private:
    Uint32 flags_;
    bool ok_;
};

// The sound format every command works in: 48 kHz stereo floats.
inline SDL_AudioSpec trackAudioSpec(Uint16 samples, SDL_AudioCallback callback, void *userdata) {
    SDL_AudioSpec wanted{};
    wanted.freq = AudioTrack::sampleRate;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = 2;
    wanted.samples = samples;
    wanted.callback = callback;
    wanted.userdata = userdata;
    return wanted;
}

}  // namespace sdl
