// Texture and table set-up: the module's initialize callback.
//
// Grows the three plasma planes, packs them into sourceTexture (high plane in
// bits 16-23, middle in 8-15, low in 0-7), fills waveTable and restarts the
// spin. Every call produces the identical texture and table.
#pragma once

#include "module/core/types.h"

void QV_CALL initialize(void);
