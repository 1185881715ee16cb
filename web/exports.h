// The page's way into the WebAssembly: plain C functions exported by name,
// called from quivelle_core.js. Numbers only cross: sample positions as
// doubles (exact to 2^53), buffers as addresses in the module's memory,
// which the script reads and writes through typed arrays.
#pragma once

#define QUIVELLE_EXPORT(name) extern "C" __attribute__((export_name(#name)))
