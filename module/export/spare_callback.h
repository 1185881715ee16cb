// The routine in both spare slots (extraCallbackA and extraCallbackB): ignores whatever it is
// passed, touches nothing and returns 1.
#pragma once

#include "module/core/types.h"

int32_t QV_CALL spareCallback(...);
