# The libraries the band analysis is built from, taken as source from
# Debian's archive (each tarball checked against its SHA-256 before it is
# unpacked) and compiled with the project's own floating-point flags. So
# every build, native, cross or WebAssembly, computes the same levels from
# the same samples: a packaged binary would carry its packager's flags
# (Debian builds KISS FFT with -ffast-math) and SIMD paths of its own.
#
#   quivelle_kissfft   KISS FFT (BSD-3-Clause): the real FFT, in float
#   quivelle_ebur128   libebur128 (MIT): the EBU R 128 loudness
#   quivelle_crc32     zlib's crc32 alone (zlib licence), for builds that
#                      have no zlib of their own
#
# To build without the network, point FETCHCONTENT_SOURCE_DIR_KISSFFT (and
# _EBUR128, _ZLIB) at unpacked copies of the same versions.
include_guard(GLOBAL)
include(FetchContent)

set(debian_pool https://deb.debian.org/debian/pool/main)
FetchContent_Declare(kissfft
  URL ${debian_pool}/k/kissfft/kissfft_131.1.0.orig.tar.gz
  URL_HASH SHA256=76c1aac87ddb7258f34b08a13f0eebf9e53afa299857568346aa5c82bcafaf1a
  DOWNLOAD_EXTRACT_TIMESTAMP ON)
FetchContent_Declare(ebur128
  URL ${debian_pool}/libe/libebur128/libebur128_1.2.6.orig.tar.gz
  URL_HASH SHA256=baa7fc293a3d4651e244d8022ad03ab797ca3c2ad8442c43199afe8059faa613
  DOWNLOAD_EXTRACT_TIMESTAMP ON)

# Their own sources, not ours: no warnings asked of them.
function(quivelle_third_party_library name)
  add_library(${name} STATIC ${ARGN})
  set_target_properties(${name} PROPERTIES
    POSITION_INDEPENDENT_CODE ON COMPILE_WARNING_AS_ERROR OFF C_STANDARD 99)
  target_compile_options(${name} PRIVATE -w)
endfunction()

FetchContent_GetProperties(kissfft)
if(NOT kissfft_POPULATED)
  FetchContent_Populate(kissfft)
endif()
quivelle_third_party_library(quivelle_kissfft
  ${kissfft_SOURCE_DIR}/kiss_fft.c ${kissfft_SOURCE_DIR}/kiss_fftr.c)
target_include_directories(quivelle_kissfft SYSTEM PUBLIC ${kissfft_SOURCE_DIR})

FetchContent_GetProperties(ebur128)
if(NOT ebur128_POPULATED)
  FetchContent_Populate(ebur128)
endif()
quivelle_third_party_library(quivelle_ebur128 ${ebur128_SOURCE_DIR}/ebur128/ebur128.c)
target_include_directories(quivelle_ebur128 SYSTEM PUBLIC ${ebur128_SOURCE_DIR}/ebur128)
target_include_directories(quivelle_ebur128 PRIVATE ${ebur128_SOURCE_DIR}/ebur128/queue)
if(NOT WIN32)
  target_link_libraries(quivelle_ebur128 PRIVATE m)
endif()

# Only where zlib itself is missing (the WebAssembly build).
function(quivelle_crc32_from_source)
  FetchContent_Declare(zlib
    URL ${debian_pool}/z/zlib/zlib_1.2.13.dfsg.orig.tar.bz2
    URL_HASH SHA256=71feb7947e3c00ef125f83b79a4e529bde31171e5babe48b391f06758d1ab0a1
    DOWNLOAD_EXTRACT_TIMESTAMP ON)
  FetchContent_GetProperties(zlib)
  if(NOT zlib_POPULATED)
    FetchContent_Populate(zlib)
  endif()
  quivelle_third_party_library(quivelle_crc32 ${zlib_SOURCE_DIR}/crc32.c)
  target_include_directories(quivelle_crc32 SYSTEM PUBLIC ${zlib_SOURCE_DIR})
endfunction()
