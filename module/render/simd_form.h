// The forms of the frame stages. Every stage has a plain form; on x86 the
// rotation also has an SSE2 form (the baseline of every x86 build, the
// 32-bit DLL included), and the rotation, the warp and the surface output
// have AVX2 forms for processors that have it. WebAssembly built with
// SIMD128 (the browser page; every current browser runs it) has SIMD128
// forms of the rotation and the surface output. All forms of a stage give
// identical pictures.
//
// The processor is asked once, by bestSimdForm(); the frame driver hands
// the answer to every stage. A stage given a form it does not have uses its
// best form below it (the warp and the surface output draw simdSse2 in
// their plain forms). Passing a form that simdFormAvailable() denies is a
// caller's error: the stage would execute instructions the processor lacks.
#pragma once

#if (defined(__x86_64__) || defined(__i386__)) && defined(__SSE2__)
#define QV_X86_SIMD 1
// For functions that use AVX2 in a build whose baseline lacks it.
#define QV_AVX2 __attribute__((target("avx2")))
#endif

#if defined(__wasm_simd128__)
#define QV_WASM_SIMD 1
#endif

enum SimdForm { simdPlain, simdSse2, simdAvx2, simdWasm128 };

bool simdFormAvailable(SimdForm form);

// The fastest form this processor has, found on the first call.
SimdForm bestSimdForm(void);
