#include "module/export/descriptor.h"

#include "module/export/spare_callback.h"
#include "module/render/frame_driver.h"
#include "module/synth/texture_setup.h"

static const char displayName[] = "Tarrow's Quivelle v1.03 (Speed by Brenn)";

// Fixed at build time and never written; both spare slots hold
// one function.
static const ModuleDescriptor moduleDescriptor = {
    0, displayName, 6, initialize, renderFrame, spareCallback, spareCallback,
};

extern "C" const ModuleDescriptor *QV_CALL QueryModule(void) {
    return &moduleDescriptor;
}
