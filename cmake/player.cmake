# quivelle: the host program.
find_package(CLI11 CONFIG REQUIRED)
find_package(ZLIB REQUIRED)

add_library(quivelle_player_code STATIC
  player/dynamic_library_posix.cpp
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
add_dependencies(quivelle QuivelleVis)
