#include "module/render/simd_form.h"

bool simdFormAvailable(SimdForm form) {
    switch (form) {
        case simdPlain:
            return true;
        case simdSse2:
#if QV_X86_SIMD
            return true;
#else
            return false;
#endif
        case simdAvx2:
#if QV_X86_SIMD
            __builtin_cpu_init();
            return __builtin_cpu_supports("avx2");
#else
            return false;
#endif
        case simdWasm128:
#if QV_WASM_SIMD
            return true;  // a WebAssembly engine without it refuses the whole module
#else
            return false;
#endif
    }
    return false;
}

// Callbacks never overlap, so the first frame's answer is kept without a
// lock; -1 means not asked yet.
static int detectedForm = -1;

SimdForm bestSimdForm(void) {
    if (detectedForm < 0) {
        detectedForm = simdWasm128;
        while (!simdFormAvailable(static_cast<SimdForm>(detectedForm)))
            detectedForm--;
    }
    return static_cast<SimdForm>(detectedForm);
}
