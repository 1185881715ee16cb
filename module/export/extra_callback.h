// The routine in both extra callback slots: ignores whatever it is passed,
// touches nothing and returns 1.
#pragma once

#include "module/core/types.h"

int32_t QV_CALL extraCallback(...);
