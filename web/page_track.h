// The one track of the page: what plays, and what the level check reads.
#pragma once

#include "engine/audio_track.h"

AudioTrack &pageTrack();
