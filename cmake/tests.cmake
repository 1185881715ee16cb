find_package(GTest REQUIRED)
include(GoogleTest)

add_executable(module_tests
  synth/plasma_plane_test.cpp
  synth/texture_setup_test.cpp
  render/rotate_test.cpp
  render/warp_test.cpp
  render/blit_test.cpp
  render/frame_driver_test.cpp
  render/surface_guard_test.cpp
  $<TARGET_OBJECTS:quivelle_module_code>)
target_include_directories(module_tests PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(module_tests PRIVATE GTest::gtest_main ZLIB::ZLIB)
gtest_discover_tests(module_tests)

add_library(library_without_entry SHARED player/library_without_entry.cpp)

add_executable(player_tests
  host/descriptor_test.cpp
  player/trace_command_test.cpp
  $<TARGET_OBJECTS:quivelle_module_code>)
target_compile_definitions(player_tests PRIVATE
  QUIVELLE_MODULE_PATH="$<TARGET_FILE:QuivelleVis>"
  QUIVELLE_EXECUTABLE="$<TARGET_FILE:quivelle>"
  QUIVELLE_LIBRARY_WITHOUT_ENTRY="$<TARGET_FILE:library_without_entry>")
target_link_libraries(player_tests PRIVATE quivelle_player_code GTest::gtest_main ZLIB::ZLIB)
add_dependencies(player_tests quivelle QuivelleVis library_without_entry)
gtest_discover_tests(player_tests)

add_executable(media_tests
  player/spectrum_test.cpp
  player/render_command_test.cpp
  player/play_command_test.cpp
  $<TARGET_OBJECTS:quivelle_module_code>)
target_compile_definitions(media_tests PRIVATE
  QUIVELLE_EXECUTABLE="$<TARGET_FILE:quivelle>"
  QUIVELLE_LIBRARY_WITHOUT_ENTRY="$<TARGET_FILE:library_without_entry>")
target_link_libraries(media_tests PRIVATE quivelle_media_code GTest::gtest_main)
add_dependencies(media_tests quivelle QuivelleVis library_without_entry)
gtest_discover_tests(media_tests)

# Memcheck over a 1,000-frame trace and a five-second render: no invalid
# access, no use of undefined values, no memory of ours lost.
find_program(QUIVELLE_VALGRIND valgrind)
if(QUIVELLE_VALGRIND AND NOT QUIVELLE_SANITIZE)  # memcheck cannot run sanitized programs
  set(memcheck ${QUIVELLE_VALGRIND} -q --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite
    --suppressions=${PROJECT_SOURCE_DIR}/tools/valgrind.supp)
  string(JOIN " " memcheck_command ${memcheck})
  set(scratch ${PROJECT_BINARY_DIR}/memcheck)
  add_test(NAME memcheck_trace_1000_frames
    COMMAND sh -c "mkdir -p '${scratch}' && '${PROJECT_SOURCE_DIR}/tools/make-levels' 1000 > '${scratch}/levels' && ${memcheck_command} '$<TARGET_FILE:quivelle>' trace --levels '${scratch}/levels' --width 320 --height 200 > /dev/null")
  add_test(NAME memcheck_render_5_seconds
    COMMAND sh -c "mkdir -p '${scratch}' && ffmpeg -v error -y -f lavfi -i sine=frequency=110:duration=5 -ac 2 '${scratch}/tone.wav' && ${memcheck_command} '$<TARGET_FILE:quivelle>' render '${scratch}/tone.wav' -o '${scratch}/tone.mp4' --force --size 160x90 --quiet")
endif()

# The benchmark program keeps building and running; its timings are not
# checked here.
add_test(NAME benchmark_smoke COMMAND quivelle_bench --benchmark_min_time=0.001)

if(QUIVELLE_WINDOWS)
  find_program(QUIVELLE_WINE wine REQUIRED)
  find_program(QUIVELLE_WINEBOOT wineboot REQUIRED)
  find_program(QUIVELLE_MINGW_OBJDUMP i686-w64-mingw32-objdump REQUIRED)
  # One Wine prefix for the suite, inside the build folder; no Mono or Gecko.
  set(wine_environment "WINEPREFIX=${PROJECT_BINARY_DIR}/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=")
  separate_arguments(wine_environment_list UNIX_COMMAND "${wine_environment}")
  add_test(NAME wine_prefix_setup
    COMMAND ${CMAKE_COMMAND} -E env ${wine_environment_list} ${QUIVELLE_WINEBOOT} -i)
  set_tests_properties(wine_prefix_setup PROPERTIES FIXTURES_SETUP wine)

  add_executable(windows_tests host/windows_dll_test.cpp player/wine_trace_test.cpp)
  target_compile_definitions(windows_tests PRIVATE
    QUIVELLE_EXECUTABLE="$<TARGET_FILE:quivelle>"
    QUIVELLE_WINDOWS_BIN="${QUIVELLE_WINDOWS_BIN}"
    QUIVELLE_WINE="${wine_environment} ${QUIVELLE_WINE}"
    QUIVELLE_MINGW_OBJDUMP="${QUIVELLE_MINGW_OBJDUMP}")
  target_include_directories(windows_tests PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(windows_tests PRIVATE GTest::gtest_main)
  add_dependencies(windows_tests quivelle QuivelleVis windows_build)
  gtest_discover_tests(windows_tests PROPERTIES FIXTURES_REQUIRED wine)
endif()
