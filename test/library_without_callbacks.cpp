// Test fixture: a library whose QueryModule gives a descriptor without
// initialize, renderFrame or the spare callbacks.
#include "module/core/types.h"

static const ModuleDescriptor noCallbacks = {0,       "no callbacks", 6,      nullptr,
                                             nullptr, nullptr,        nullptr};

extern "C" __attribute__((visibility("default"))) const ModuleDescriptor *QueryModule(void) {
    return &noCallbacks;
}
