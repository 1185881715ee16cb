/*
 * Keeps the captured sound in two forms and finds a heard block in it. take() appends frames to
 * raw and converts them into feed; heardSample() searches raw and turns the place found into a
 * sample of feed. Callers hold the lock.
 */
#include "audacious/shared_capture.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr int blockFrames = 512;
}  // namespace

void SharedCapture::restart() {
    feed.restart();
    raw.clear();
    rawFirst = 0;
    restarts++;
}

bool SharedCapture::take(const float *interleaved, int frames) {
    if (channels <= 0 || rate <= 0) return false;
    raw.insert(raw.end(), interleaved, interleaved + static_cast<size_t>(frames) * channels);
    const size_t keep = static_cast<size_t>(rawSeconds) * rate * channels;
    if (raw.size() > keep) {
        // Only whole frames go, so raw still begins on a first channel and rawFirst stays exact.
        const size_t drop = (raw.size() - keep) / channels * channels;
        raw.erase(raw.begin(), raw.begin() + static_cast<std::ptrdiff_t>(drop));
        rawFirst += static_cast<int64_t>(drop / channels);
    }
    const bool converted = resampler.convert(interleaved, frames, rate, channels, &feed);
    feed.forgetBehind(feed.end() - aheadSamples);
    return converted;
}

int64_t SharedCapture::heardSample(const float *block, int blockChannels) const {
    if (blockChannels != channels || channels <= 0) return -1;
    const size_t blockFloats = static_cast<size_t>(blockFrames) * channels;
    if (raw.size() < blockFloats) return -1;
    // The newest match: the sound heard lies behind what was captured, and
    // a song may repeat itself.
    for (size_t at = raw.size() - blockFloats + channels; at-- > 0;) {
        // The scan tries frame starts alone, from the last place a block fits: with 2000 stereo
        // floats it skips 977 and tries 976, whose 1024 floats end at 2000.
        if (at % channels != 0) continue;
        if (raw[at] == block[0] && std::memcmp(&raw[at], block, blockFloats * sizeof(float)) == 0) {
            const int64_t end = rawFirst + static_cast<int64_t>(at / channels) + blockFrames;
            // From the song's rate to the feed's: at 44100 Hz, frame 44100 becomes sample 48000.
            return end * AudioTrack::sampleRate / rate;
        }
    }
    return -1;
}
