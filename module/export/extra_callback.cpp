/*
 * Variadic, so callers may pass any arguments; none is read.
 */
#include "module/export/extra_callback.h"

int32_t QV_CALL extraCallback(...) {
    return 1;
}
