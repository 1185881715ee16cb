#include "cli/track_window.h"

#include <algorithm>
#include <utility>

#include "engine/band_analyzer.h"

TrackWindow::TrackWindow(std::string name, Source source) : source_(std::move(source)) {
    track_.name = std::move(name);
}

bool TrackWindow::reach(int64_t sample) {
    while (!ended_ && songSamples() < sample) {
        ended_ = !source_(&track_);
        track_.forgetBefore(std::min({sample, songSamples(), readFrom_}) -
                            BandAnalyzer::historySamples);
    }
    return songSamples() >= sample;
}
