// Plays a SoundSource on the default output device and tells which sample
// the listener hears right now, allowing for the device's buffer. Without an
// output device it keeps the same clock silently, from the wall clock.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>

#include "engine/sound_source.h"

// ALSA prints its own lines when it finds no sound card; the player reports
// a missing device once, itself. Call before SDL's audio starts.
void silenceAlsaMessages();

class AudioOutput {
  public:
    // Starts paused; `warning` receives why there is no sound, if so.
    AudioOutput(SoundSource *sound, std::string *warning);
    ~AudioOutput();
    AudioOutput(const AudioOutput &) = delete;
    AudioOutput &operator=(const AudioOutput &) = delete;

    void setPaused(bool paused);
    bool paused() const { return paused_; }
    // Moves playback by `seconds`, as far as the sound lets it.
    void seek(double seconds);
    // The sample being heard now.
    int64_t heardSample() const;
    bool finished() const { return heardSample() >= sound_->end(); }

  private:
    static void fill(void *self, Uint8 *stream, int length);
    int64_t clockSample() const;

    SoundSource *sound_;
    SDL_AudioDeviceID device_ = 0;
    int bufferSamples_ = 0;
    bool paused_ = true;
    // Written by the audio thread under the device lock.
    int64_t nextSample_ = 0;
    Uint64 nextSampleTicks_ = 0;
    // The silent clock: position at the last start or seek, and when.
    int64_t silentStart_ = 0;
    Uint64 silentTicks_ = 0;
};
