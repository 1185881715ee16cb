// The built-in demo: 30 seconds of stereo music synthesized in code at
// 120 beats a minute, so that a fresh machine has something to show.
#pragma once

#include "engine/audio_track.h"

AudioTrack synthesizeDemoTrack();
