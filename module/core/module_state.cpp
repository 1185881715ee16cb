#include "module/core/module_state.h"

// Zero-initialised static storage: in place as soon as the library is loaded.
ModuleState moduleState;
