/*
 * Takes any argument list and answers 1 without reading it.
 */
#include "module/export/spare_callback.h"

int32_t QV_CALL spareCallback(...) {
    return 1;
}
