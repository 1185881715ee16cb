# quivelle: the host program.
if(WIN32)
  set(QUIVELLE_PLATFORM windows)
  # CLI11 is header-only: the build machine's copy serves the cross-build.
  find_path(CLI11_INCLUDE_DIR CLI/CLI.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/cli11)
  file(CREATE_LINK ${CLI11_INCLUDE_DIR}/CLI ${PROJECT_BINARY_DIR}/cli11/CLI SYMBOLIC)
  add_library(CLI11::CLI11 INTERFACE IMPORTED)
  target_include_directories(CLI11::CLI11 INTERFACE ${PROJECT_BINARY_DIR}/cli11)
  set(ZLIB_USE_STATIC_LIBS ON)
else()
  set(QUIVELLE_PLATFORM posix)
  find_package(CLI11 CONFIG REQUIRED)
endif()
find_package(ZLIB REQUIRED)

add_library(quivelle_player_code STATIC
  player/platform_${QUIVELLE_PLATFORM}.cpp
  player/module_loader.cpp
  player/level_file.cpp)
target_include_directories(quivelle_player_code PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(quivelle_player_code PUBLIC ${CMAKE_DL_LIBS})

add_executable(quivelle
  player/main.cpp
  player/module_option.cpp
  player/info_command.cpp
  player/trace_command.cpp)
target_compile_definitions(quivelle PRIVATE QUIVELLE_VERSION="${PROJECT_VERSION}")
target_link_libraries(quivelle PRIVATE quivelle_player_code CLI11::CLI11 ZLIB::ZLIB)

# Audio, video and the window: the Linux host program only.
if(NOT WIN32)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil libswresample libswscale)
  pkg_check_modules(FFTW REQUIRED IMPORTED_TARGET fftw3f)
  pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
  add_library(quivelle_media_code STATIC
    player/audio_decoder.cpp
    player/spectrum.cpp
    player/demo_track.cpp
    player/visualizer.cpp
    player/video_writer.cpp
    player/output_file.cpp
    player/progress.cpp
    player/interrupt.cpp
    player/size_option.cpp
    player/screenshot.cpp
    player/audio_output.cpp
    player/audio_capture.cpp)
  target_include_directories(quivelle_media_code PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(quivelle_media_code PUBLIC PkgConfig::FFMPEG PkgConfig::FFTW PkgConfig::SDL2 CLI11::CLI11)
  target_sources(quivelle PRIVATE player/render_command.cpp player/play_command.cpp)
  target_compile_definitions(quivelle PRIVATE QUIVELLE_MEDIA=1)
  target_link_libraries(quivelle PRIVATE quivelle_media_code)
endif()
add_dependencies(quivelle QuivelleVis)
if(WIN32)
  # A console program that runs on any Windows without extra DLLs.
  target_link_options(quivelle PRIVATE -static)
endif()
