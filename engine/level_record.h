// The levels of a track's first calls, on the Visualizer's clock from the
// track's first sample: 512 bytes a call, channel 0's 256 band levels then
// channel 1's, as the module is handed them. What builds are compared by:
// the same samples must give the same bytes everywhere.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/audio_track.h"

std::vector<uint8_t> recordLevels(const AudioTrack &track, int32_t calls);
