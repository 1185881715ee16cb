/*
 * Keeps two channel arrays in step, where index i is sample firstSample + i. Blocks, silence and
 * drops change the tail; forgetting works from the front. A host asks placeAt() first, then
 * appends the block less the samples it is told to leave out.
 */
#include "engine/sound_feed.h"

#include "engine/band_analyzer.h"

void SoundFeed::append(const float *interleaved, int64_t count) {
    const size_t from = track_.left.size();
    track_.left.resize(from + static_cast<size_t>(count));
    track_.right.resize(from + static_cast<size_t>(count));
    for (size_t i = 0; i < static_cast<size_t>(count); i++) {
        track_.left[from + i] = interleaved[2 * i];
        track_.right[from + i] = interleaved[2 * i + 1];
    }
}

void SoundFeed::append(const float *left, const float *right, int64_t count) {
    track_.left.insert(track_.left.end(), left, left + count);
    track_.right.insert(track_.right.end(), right, right + count);
}

// With 2500 samples held from 0, a block at 4000 gets 1500 zeros before it and loses nothing. The
// result can exceed the block's length, so the caller compares the two before appending.
int64_t SoundFeed::placeAt(int64_t sample) {
    if (sample > end() + timestampSlack) fillTo(sample);
    return sample + timestampSlack < end() ? end() - sample : 0;
}

// A `sample` before the first held or past the end changes nothing; one equal to the first empties
// the track.
void SoundFeed::dropFrom(int64_t sample) {
    const int64_t keep = sample - track_.firstSample;
    if (keep < 0 || keep >= track_.sampleCount()) return;
    track_.left.resize(static_cast<size_t>(keep));
    track_.right.resize(static_cast<size_t>(keep));
}

void SoundFeed::fillTo(int64_t sample) {
    const int64_t missing = sample - end();
    if (missing <= 0) return;
    track_.left.resize(track_.left.size() + static_cast<size_t>(missing), 0.0f);
    track_.right.resize(track_.right.size() + static_cast<size_t>(missing), 0.0f);
}

void SoundFeed::restart(int64_t first) {
    track_.left.clear();
    track_.right.clear();
    track_.firstSample = first;
}

void SoundFeed::forgetBehind(int64_t moment) {
    track_.forgetBefore(moment - BandAnalyzer::historySamples);
}
