// What the page plays: one track of samples the page hands in (a decoded
// file, or the latest stretch of a live source), the Visualizer on the
// engine's steady clock, and the picture as RGBA bytes for a canvas.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/audio_track.h"
#include "engine/demo_track.h"
#include "engine/visualizer.h"
#include "module/export/descriptor.h"
#include "web/exports.h"
#include "web/page_track.h"

SoundFeed &pageFeed() {
    static SoundFeed feed;
    return feed;
}

namespace {

SoundFeed &feed = pageFeed();
std::vector<float> staging;  // left, then right, as the page writes them
std::unique_ptr<Visualizer> visualizer;

struct Picture {
    std::vector<uint32_t> pixels;  // as the module draws them, 0x00RRGGBB
    std::vector<uint32_t> rgba;    // R, G, B, A bytes, as a canvas takes them
    int32_t width = 0;
    int32_t height = 0;
} picture;

Visualizer &theVisualizer() {
    if (!visualizer) visualizer = std::make_unique<Visualizer>(QueryModule(), false);
    return *visualizer;
}

// The module's 0x00RRGGBB words to the canvas's bytes R, G, B, 255: read as
// a little-endian word, 0xFFBBGGRR, red and blue swapped.
void toRgba(const uint32_t *from, uint32_t *to, size_t count) {
    for (size_t i = 0; i < count; i++) {
        const uint32_t p = from[i];
        to[i] = 0xFF000000u | (p & 0x0000FF00u) | (p >> 16 & 0xFFu) | (p & 0xFFu) << 16;
    }
}

}  // namespace

// Room for `count` samples of each channel, written left then right, for
// quivelle_track_place to place.
QUIVELLE_EXPORT(quivelle_staging) float *staging_(int32_t count) {
    staging.resize(2 * static_cast<size_t>(count > 0 ? count : 0));
    return staging.data();
}

// Puts the `count` staged samples at sample `first` of the track, as what was
// played there, so that the track holds one stretch of the song as heard:
// they follow on from its end, or replace what it held from `first` on (a
// pause and play again from a little earlier). A short gap is silence; one
// beyond a second, or a place before the track, starts it afresh there (a
// seek).
QUIVELLE_EXPORT(quivelle_track_place) void trackPlace(double first, int32_t count) {
    const size_t n = static_cast<size_t>(count > 0 ? count : 0);
    if (2 * n > staging.size()) return;
    const int64_t at = static_cast<int64_t>(first);
    if (at < feed.track().firstSample || at > feed.end() + AudioTrack::sampleRate) {
        feed.restart(at);
    } else {
        feed.dropFrom(at);
        feed.fillTo(at);
    }
    feed.append(staging.data(), staging.data() + n, static_cast<int64_t>(n));
}

// Starts a new track; samples counted from `firstSample` (0 for a file).
QUIVELLE_EXPORT(quivelle_track_clear) void trackClear(double firstSample) {
    feed = SoundFeed{};  // a long song's memory goes with it
    feed.restart(static_cast<int64_t>(firstSample));
}

// Lets go of what lies further behind `moment`, the moment shown next,
// than the analysis reads back: a stream or a live source holds only that.
QUIVELLE_EXPORT(quivelle_track_forget_behind) void trackForgetBehind(double moment) {
    feed.forgetBehind(static_cast<int64_t>(moment));
}

// The built-in demo as the track; the page reads its samples back to play
// them.
QUIVELLE_EXPORT(quivelle_track_demo) void trackDemo() {
    const AudioTrack demo = synthesizeDemoTrack();
    trackClear(0);
    feed.append(demo.left.data(), demo.right.data(), demo.sampleCount());
}
QUIVELLE_EXPORT(quivelle_track_length) double trackLength() {
    return static_cast<double>(feed.track().sampleCount());
}
QUIVELLE_EXPORT(quivelle_track_left) const float *trackLeft() {
    return feed.track().left.data();
}
QUIVELLE_EXPORT(quivelle_track_right) const float *trackRight() {
    return feed.track().right.data();
}
QUIVELLE_EXPORT(quivelle_track_end) double trackEnd() {
    return static_cast<double>(feed.end());
}

// Starts the module afresh (the spin from zero), its clock at `startSample`.
QUIVELLE_EXPORT(quivelle_restart) void restart(double startSample) {
    theVisualizer().restart(static_cast<int64_t>(startSample));
}

QUIVELLE_EXPORT(quivelle_set_double_rows) void setDoubleRows(int32_t on) {
    theVisualizer().setDoubleRows(on != 0);
}

// How far apart the module's calls fall on the track, in samples.
QUIVELLE_EXPORT(quivelle_samples_per_call) int32_t samplesPerCall() {
    return Visualizer::samplesPerCall;
}

// A picture of the given size, black until the next quivelle_show; returns
// the address of its RGBA bytes.
QUIVELLE_EXPORT(quivelle_picture) uint32_t *pictureOfSize(int32_t width, int32_t height) {
    picture.width = width > 0 ? width : 0;
    picture.height = height > 0 ? height : 0;
    const size_t count = static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height);
    picture.pixels.assign(count, 0);
    picture.rgba.assign(count, 0xFF000000u);
    return picture.rgba.data();
}

// Brings the picture to the moment `sample` of the track: 1 when it changed,
// 0 when the module's clock had not moved on. The calls before the track's
// first sample, after a seek ahead, are left out.
QUIVELLE_EXPORT(quivelle_show) int32_t show(double sample) {
    const HostSurface surface{picture.pixels.data(), picture.width, picture.height, picture.width};
    theVisualizer().skipTo(feed.track().firstSample);
    if (!theVisualizer().show(feed.track(), static_cast<int64_t>(sample), surface)) return 0;
    toRgba(picture.pixels.data(), picture.rgba.data(), picture.pixels.size());
    return 1;
}
