/*
 * Plays a SoundSource through SDL and tells which sample is being heard. With a device, SDL's
 * audio thread calls fill(), which moves nextSample_ on and notes the time; seek() and
 * heardSample() touch these two only under the device lock. Without one, the position is counted
 * from SDL's ticks instead, so that pausing and seeking still work in silence.
 */
#include "cli/window/audio_output.h"

#include <dlfcn.h>

#include <algorithm>

#include "cli/window/sdl_handles.h"

namespace {

void ignoreAlsaMessage(const char *, int, const char *, int, const char *, ...) {}

}  // namespace

// SDL loads ALSA itself; the library loaded here is the same one, so its
// error handler applies to SDL's use of it too.
void silenceAlsaMessages() {
    // RTLD_NOLOAD finds the library if it is already in the process; otherwise it is loaded now.
    // The handle is never closed, so the library stays loaded and keeps the handler.
    void *alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_NOLOAD);
    if (!alsa) alsa = dlopen("libasound.so.2", RTLD_NOW);
    if (!alsa) return;
    using Handler = void (*)(const char *, int, const char *, int, const char *, ...);
    auto setHandler = reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler"));
    if (setHandler) setHandler(ignoreAlsaMessage);
}

AudioOutput::AudioOutput(SoundSource *sound, std::string *warning) : sound_(sound) {
    const SDL_AudioSpec want = sdl::trackAudioSpec(1024, &AudioOutput::fill, this);
    SDL_AudioSpec have{};
    if (SDL_WasInit(SDL_INIT_AUDIO)) device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    // Having no sound is a warning, not a failure: device_ stays 0, and the other methods go by
    // that.
    if (device_ == 0) {
        *warning = std::string("no audio output (") + SDL_GetError() +
                   "); showing the picture without sound";
        return;
    }
    bufferSamples_ = have.samples;
}

AudioOutput::~AudioOutput() {
    if (device_) SDL_CloseAudioDevice(device_);
}

// Runs on SDL's audio thread with the device lock held. `length` is in bytes, and a stereo frame
// is two floats.
void AudioOutput::fill(void *self, Uint8 *stream, int length) {
    auto *output = static_cast<AudioOutput *>(self);
    auto *samples = reinterpret_cast<float *>(stream);
    const int frames = length / static_cast<int>(2 * sizeof(float));
    output->sound_->read(output->nextSample_, samples, frames);
    output->nextSample_ += frames;
    output->nextSampleTicks_ = SDL_GetTicks64();
}

void AudioOutput::setPaused(bool paused) {
    if (paused == paused_) return;
    if (device_) {
        SDL_PauseAudioDevice(device_, paused ? 1 : 0);
    } else {
        // Must come before paused_ changes. Pausing stores the position the clock has reached;
        // resuming keeps the stored one and restarts the count, so that the time spent paused is
        // left out.
        silentStart_ = clockSample();
        silentTicks_ = SDL_GetTicks64();
    }
    paused_ = paused;
}

void AudioOutput::seek(double seconds) {
    // The jump starts from the sample heard now, not from nextSample_, which runs ahead of it.
    // Playing goes on from whatever position the source returns.
    const int64_t target =
        sound_->seek(heardSample() + static_cast<int64_t>(seconds * AudioTrack::sampleRate));
    if (device_) {
        SDL_LockAudioDevice(device_);
        nextSample_ = target;
        nextSampleTicks_ = SDL_GetTicks64();
        SDL_UnlockAudioDevice(device_);
    } else {
        silentStart_ = target;
        silentTicks_ = SDL_GetTicks64();
    }
}

int64_t AudioOutput::clockSample() const {
    if (paused_) return silentStart_;
    // Multiplied before dividing, so that parts of a second count: 500 ms give half of sampleRate.
    return silentStart_ +
           static_cast<int64_t>((SDL_GetTicks64() - silentTicks_) * AudioTrack::sampleRate / 1000);
}

// What the device took last is heard about one buffer later; between its
// requests the position moves on with the clock.
int64_t AudioOutput::heardSample() const {
    if (!device_) return clockSample();
    SDL_LockAudioDevice(device_);
    const int64_t next = nextSample_;
    const Uint64 ticks = nextSampleTicks_;
    SDL_UnlockAudioDevice(device_);
    // With nextSample_ at 4096 and a buffer of 1024, this starts at 3072 and climbs to 4096 at
    // most, however late the next request comes. While paused it stays at 3072.
    int64_t heard = next - bufferSamples_;
    if (!paused_ && ticks != 0)
        heard += std::min<int64_t>(bufferSamples_,
                                   (SDL_GetTicks64() - ticks) * AudioTrack::sampleRate / 1000);
    return std::clamp<int64_t>(heard, 0, sound_->end());
}
