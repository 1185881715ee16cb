#include "cli/track_window.h"

#include <algorithm>
#include <utility>

TrackWindow::TrackWindow(std::string name, int64_t keptBehind, Source source)
    : keptBehind_(keptBehind), source_(std::move(source)) {
    track_.name = std::move(name);
}

bool TrackWindow::reach(int64_t sample) {
    while (!ended_ && songSamples() < sample) {
        ended_ = !source_(&track_);
        forget(std::min(sample, songSamples()) - keptBehind_);
    }
    return songSamples() >= sample;
}

// Letting go a second at a time keeps the moving of what stays rare.
void TrackWindow::forget(int64_t sample) {
    const int64_t drop = std::min(sample - track_.firstSample, track_.sampleCount());
    if (drop < AudioTrack::sampleRate) return;
    track_.left.erase(track_.left.begin(), track_.left.begin() + drop);
    track_.right.erase(track_.right.begin(), track_.right.begin() + drop);
    track_.firstSample += drop;
}
