// The one sound feed of the page: what plays, and what the level check
// reads.
#pragma once

#include "engine/sound_feed.h"

SoundFeed &pageFeed();
