/*
 * Keeps live sound in a ring of `keep` samples per channel. SDL's audio thread calls take() with
 * the device lock held, and latest() takes the same lock, so a copy never mixes old and new sound.
 */
#include "cli/window/audio_capture.h"

#include <string>

#include "cli/window/sdl_handles.h"
#include "engine/failure.h"

AudioCapture::AudioCapture(const std::string &device) {
    const SDL_AudioSpec want = sdl::trackAudioSpec(512, &AudioCapture::take, this);
    if (SDL_WasInit(SDL_INIT_AUDIO))
        device_ =
            SDL_OpenAudioDevice(device.empty() ? nullptr : device.c_str(), 1, &want, nullptr, 0);
    // Still 0 either because SDL's audio was never started or because the device did not open.
    if (device_ == 0)
        throw Failure((device.empty() ? std::string("no recording device")
                                      : "cannot listen to '" + device + "'") +
                      " (" + SDL_GetError() + ")");
    // SDL opens a device paused; take() is first called after this.
    SDL_PauseAudioDevice(device_, 0);
}

AudioCapture::~AudioCapture() {
    SDL_CloseAudioDevice(device_);
}

void AudioCapture::take(void *self, Uint8 *stream, int length) {
    auto *capture = static_cast<AudioCapture *>(self);
    const auto *samples = reinterpret_cast<const float *>(stream);
    // The samples are interleaved, left then right, so a frame is two floats: 4096 bytes hold 512.
    const int frames = length / static_cast<int>(2 * sizeof(float));
    for (int i = 0; i < frames; i++, capture->written_++) {
        capture->left_[capture->written_ % keep] = samples[2 * i];
        capture->right_[capture->written_ % keep] = samples[2 * i + 1];
    }
}

void AudioCapture::latest(AudioTrack *recent) {
    recent->left.resize(keep);
    recent->right.resize(keep);
    SDL_LockAudioDevice(device_);
    // After 10000 samples this is 1808, and the copy starts at slot 10000 % 8192 = 1808, the
    // oldest. Before the ring has filled it is negative, and the samples before 0 are silence.
    recent->firstSample = static_cast<int64_t>(written_) - keep;
    for (size_t i = 0; i < keep; i++) {
        const size_t at = (written_ + i) % keep;
        recent->left[i] = left_[at];
        recent->right[i] = right_[at];
    }
    SDL_UnlockAudioDevice(device_);
}
