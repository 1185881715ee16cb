// The frame stages come in a plain form and, on x86 processors that have
// it, an AVX2 form chosen at run time. Both give identical pictures; the
// tests run each form on every machine that can.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QV_HAVE_AVX2_PATH 1
#define QV_AVX2 __attribute__((target("avx2")))
#endif

enum SimdPath { plainPath, avx2Path };

inline bool simdPathAvailable(SimdPath path) {
#if QV_HAVE_AVX2_PATH
    if (path == avx2Path) return __builtin_cpu_supports("avx2");
#else
    if (path == avx2Path) return false;
#endif
    return true;
}

inline SimdPath bestSimdPath() {
    return simdPathAvailable(avx2Path) ? avx2Path : plainPath;
}
