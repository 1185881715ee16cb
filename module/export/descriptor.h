// The module's one export. QueryModule returns the address of the static,
// read-only descriptor; it does nothing else, so any number of calls, at any
// time, return the same address.
#pragma once

#include "module/core/types.h"

#if defined(_WIN32)
#define QV_EXPORT
#else
#define QV_EXPORT __attribute__((visibility("default")))
#endif

extern "C" QV_EXPORT const ModuleDescriptor *QV_CALL QueryModule(void);
