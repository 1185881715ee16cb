find_package(GTest REQUIRED)
include(GoogleTest)

add_executable(module_tests
  synth/plasma_plane_test.cpp
  synth/texture_setup_test.cpp
  render/rotate_test.cpp
  render/warp_test.cpp
  render/blit_test.cpp
  render/frame_driver_test.cpp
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
