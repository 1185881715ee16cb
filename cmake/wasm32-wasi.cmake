# WebAssembly for the browser page, with Debian's clang, lld and wasi-libc:
# freestanding code (no host system behind it) whose few exports the page's
# own script calls; nothing is imported.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(CMAKE_C_COMPILER clang-14)
set(CMAKE_CXX_COMPILER clang++-14)
set(CMAKE_C_COMPILER_TARGET wasm32-wasi)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
# One static link: position-independent code would ask for a dynamic
# loader's tables.
set(CMAKE_C_COMPILE_OPTIONS_PIC "")
set(CMAKE_CXX_COMPILE_OPTIONS_PIC "")
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(QUIVELLE_WEB ON)
# SIMD128, for the module's SIMD128 forms, and bulk memory, which makes
# memcpy and memset single instructions: every current browser runs both.
set(CMAKE_C_FLAGS_INIT "-msimd128 -mbulk-memory")
set(CMAKE_CXX_FLAGS_INIT "-msimd128 -mbulk-memory")
