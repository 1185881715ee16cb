# The libraries the band analysis is built from, kept as their released
# sources in third_party/ (third_party/README.md says where each came from
# and its tarball's SHA-256) and compiled with the project's own
# floating-point flags. So every build, native, cross or WebAssembly,
# computes the same levels from the same samples, and nothing is fetched:
# a packaged binary would carry its packager's flags (Debian builds KISS FFT
# with -ffast-math) and SIMD paths of its own.
#
#   quivelle_kissfft   KISS FFT (BSD-3-Clause): the real FFT, in float
#   quivelle_ebur128   libebur128 (MIT): the EBU R 128 loudness
#   quivelle_crc32     zlib's crc32 alone (zlib licence), for builds that
#                      have no zlib of their own
include_guard(GLOBAL)

# Where each lies, for the packages' papers too (packaging/debian_papers.cmake).
set(kissfft_SOURCE_DIR ${PROJECT_SOURCE_DIR}/third_party/kissfft-131.1.0 CACHE INTERNAL "")
set(ebur128_SOURCE_DIR ${PROJECT_SOURCE_DIR}/third_party/libebur128-1.2.6 CACHE INTERNAL "")
set(zlib_SOURCE_DIR ${PROJECT_SOURCE_DIR}/third_party/zlib-1.2.13.dfsg CACHE INTERNAL "")

# Their own sources, not ours: no warnings asked of them.
function(quivelle_third_party_library name)
  add_library(${name} STATIC ${ARGN})
  set_target_properties(${name} PROPERTIES
    POSITION_INDEPENDENT_CODE ON COMPILE_WARNING_AS_ERROR OFF C_STANDARD 99)
  target_compile_options(${name} PRIVATE -w)
endfunction()

quivelle_third_party_library(quivelle_kissfft
  ${kissfft_SOURCE_DIR}/kiss_fft.c ${kissfft_SOURCE_DIR}/kiss_fftr.c)
target_include_directories(quivelle_kissfft SYSTEM PUBLIC ${kissfft_SOURCE_DIR})

quivelle_third_party_library(quivelle_ebur128 ${ebur128_SOURCE_DIR}/ebur128/ebur128.c)
target_include_directories(quivelle_ebur128 SYSTEM PUBLIC ${ebur128_SOURCE_DIR}/ebur128)
target_include_directories(quivelle_ebur128 PRIVATE ${ebur128_SOURCE_DIR}/ebur128/queue)
if(NOT WIN32)
  target_link_libraries(quivelle_ebur128 PRIVATE m)
endif()

# Only where zlib itself is missing (the WebAssembly build).
function(quivelle_crc32_from_source)
  quivelle_third_party_library(quivelle_crc32 ${zlib_SOURCE_DIR}/crc32.c)
  target_include_directories(quivelle_crc32 SYSTEM PUBLIC ${zlib_SOURCE_DIR})
endfunction()
