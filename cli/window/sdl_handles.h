// Owning handles for SDL objects.
#pragma once

#include <SDL.h>

#include <memory>

#include "player/audio_track.h"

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
class SdlSubsystems {
  public:
    explicit SdlSubsystems(Uint32 flags) : flags_(flags), ok_(SDL_InitSubSystem(flags) == 0) {}
    ~SdlSubsystems() {
        if (ok_) SDL_QuitSubSystem(flags_);
    }
    SdlSubsystems(const SdlSubsystems &) = delete;
    SdlSubsystems &operator=(const SdlSubsystems &) = delete;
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
