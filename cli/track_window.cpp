/*
 * Pulls stretch after stretch from the source into the feed until the wanted sample is held,
 * dropping old sound on the way.
 */
#include "cli/track_window.h"

#include <algorithm>
#include <utility>

TrackWindow::TrackWindow(std::string name, Source source)
    : name_(std::move(name)), source_(std::move(source)) {}

bool TrackWindow::reach(int64_t sample) {
    while (!ended_ && songSamples() < sample) {
        stretch_.left.clear();
        stretch_.right.clear();
        ended_ = !source_(&stretch_);
        // Appended even when the source returned false, so samples that come with the end are
        // kept.
        feed_.append(stretch_.left.data(), stretch_.right.data(), stretch_.sampleCount());
        feed_.forgetBehind(std::min({sample, songSamples(), readFrom_}));
    }
    return songSamples() >= sample;
}
