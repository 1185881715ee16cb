// The routine in both spare descriptor slots: ignores whatever it is passed,
// touches nothing and returns 1.
#pragma once

#include "core/types.h"

int32_t QV_CALL spareCallback(...);
