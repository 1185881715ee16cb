// Types shared by the module and any host that drives it.
//
// The host finds the module through one export, QueryModule, which returns
// the address of a ModuleDescriptor. Through it the host calls initialize once
// and renderFrame once per picture, handing over its 32-bit pixel surface and
// a FrameData record with 256 band levels for each of two channels.
//
// On a 32-bit target the descriptor is seven 4-byte fields, 28 bytes, which is
// the binary layout players read. On a 64-bit target the field order is kept
// and each field has its natural alignment.
//
// Every entry point uses the C calling convention (__cdecl on Windows, where it
// is the default of C compilers and what players expect; the platform default
// elsewhere).
#pragma once

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#define QV_CALL __cdecl
#else
#define QV_CALL
#endif

// 256 x 256 pixels, row-major: pixel (x, y) at index y * 256 + x. Components
// in bits 16-23, 8-15 and 0-7; bits 24-31 are zero.
struct Image256 {
    uint32_t pixel[65536];
};

// 256 x 256 unsigned bytes, indexed like Image256.
struct PlasmaPlane {
    uint8_t cell[65536];
};

// The host's per-frame record. The module reads only the two level arrays;
// the rest belongs to the host.
struct FrameData {
    uint8_t hostData[1028];
    uint8_t bandLevels[2][256];
};
static_assert(sizeof(FrameData) == 1540);
static_assert(offsetof(FrameData, bandLevels) == 1028);

typedef void(QV_CALL *InitializeCallback)(void);
typedef int32_t(QV_CALL *RenderFrameCallback)(uint32_t *pixels, int32_t width, int32_t height,
                                              int32_t pitch, const FrameData *frameData);
// The two spare callbacks (the descriptor's extraCallbackA and B) take whatever the host passes and
// ignore it; with the C calling convention the caller removes its own arguments, so any list is
// safe.
typedef int32_t(QV_CALL *SpareCallback)(...);

struct ModuleDescriptor {
    uint32_t headerWord;
    const char *displayName;
    int32_t flagWord;
    InitializeCallback initialize;
    RenderFrameCallback renderFrame;
    SpareCallback extraCallbackA;
    SpareCallback extraCallbackB;
};

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(ModuleDescriptor) == 28);
static_assert(offsetof(ModuleDescriptor, headerWord) == 0);
static_assert(offsetof(ModuleDescriptor, displayName) == 4);
static_assert(offsetof(ModuleDescriptor, flagWord) == 8);
static_assert(offsetof(ModuleDescriptor, initialize) == 12);
static_assert(offsetof(ModuleDescriptor, renderFrame) == 16);
static_assert(offsetof(ModuleDescriptor, extraCallbackA) == 20);
static_assert(offsetof(ModuleDescriptor, extraCallbackB) == 24);
#else
static_assert(sizeof(void *) == 8);
static_assert(sizeof(ModuleDescriptor) == 56);
static_assert(offsetof(ModuleDescriptor, headerWord) == 0);
static_assert(offsetof(ModuleDescriptor, displayName) == 8);
static_assert(offsetof(ModuleDescriptor, flagWord) == 16);
static_assert(offsetof(ModuleDescriptor, initialize) == 24);
static_assert(offsetof(ModuleDescriptor, renderFrame) == 32);
static_assert(offsetof(ModuleDescriptor, extraCallbackA) == 40);
static_assert(offsetof(ModuleDescriptor, extraCallbackB) == 48);
#endif

typedef const ModuleDescriptor *(QV_CALL *QueryModuleFunction)(void);
