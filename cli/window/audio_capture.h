// Live sound from the default recording device (a desktop's monitor source
// follows whatever another program plays), kept as the last few thousand
// samples.
#pragma once

#include <SDL.h>

#include <vector>

#include "engine/audio_track.h"

class AudioCapture {
  public:
    // Throws Failure when there is no recording device.
    AudioCapture();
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
