// Live sound from a recording device or a monitor (cli/window/
// audio_devices.h), kept as the last few thousand samples.
#pragma once

#include <SDL.h>

#include <string>
#include <vector>

#include "engine/audio_track.h"

class AudioCapture {
  public:
    // Listens to the device of that name, or with an empty name to the
    // default recording device. Throws Failure when it cannot.
    explicit AudioCapture(const std::string &device);
    ~AudioCapture();
    AudioCapture(const AudioCapture &) = delete;
    AudioCapture &operator=(const AudioCapture &) = delete;

    // Copies the most recent samples into `recent`, oldest first, with
    // recent->firstSample counting from the start of the recording.
    void latest(AudioTrack *recent);

  private:
    static void take(void *self, Uint8 *stream, int length);

    static constexpr int keep = 8192;
    SDL_AudioDeviceID device_ = 0;
    std::vector<float> left_ = std::vector<float>(keep), right_ = std::vector<float>(keep);
    size_t written_ = 0;  // samples taken in all, under the device lock
};
