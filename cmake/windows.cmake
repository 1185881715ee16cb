# The 32-bit Windows build (QuivelleVis.svp and quivelle.exe), cross-built
# from the same sources as a nested project, and its tests under Wine.
find_program(QUIVELLE_MINGW_CXX i686-w64-mingw32-g++-win32)
if(QUIVELLE_MINGW_CXX)
  set(windows_default ON)
else()
  set(windows_default OFF)
endif()
option(QUIVELLE_WINDOWS "Cross-build the Windows DLL and test it under Wine" ${windows_default})

if(QUIVELLE_WINDOWS)
  include(ExternalProject)
  set(QUIVELLE_WINDOWS_BIN ${PROJECT_BINARY_DIR}/windows/bin)
  ExternalProject_Add(windows_build
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${PROJECT_BINARY_DIR}/windows
    CMAKE_ARGS
      -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-i686.cmake
      -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${QUIVELLE_WINDOWS_BIN}/QuivelleVis.svp ${QUIVELLE_WINDOWS_BIN}/quivelle.exe)
endif()
