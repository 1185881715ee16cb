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
        track_.forgetBefore(std::min(sample, songSamples()) - keptBehind_);
    }
    return songSamples() >= sample;
}
