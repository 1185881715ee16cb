# libFuzzer targets (clang only), each run for a minute by the fuzz preset's
# tests, from a seed corpus in testdata/corpus/ into a working corpus in the
# build folder. Longer runs: see the README.
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all)
add_link_options(-fsanitize=address,undefined)

function(quivelle_fuzzer name)
  add_executable(${name} ${ARGN})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set(work ${PROJECT_BINARY_DIR}/corpus/${name})
  add_test(NAME ${name}
    COMMAND sh -c "mkdir -p '${work}' && exec '$<TARGET_FILE:${name}>' -max_total_time=60 -timeout=20 -rss_limit_mb=4096 -print_final_stats=1 '${work}' '${PROJECT_SOURCE_DIR}/testdata/corpus/${name}'")
endfunction()

quivelle_fuzzer(render_frame_fuzzer render/render_frame_fuzzer.cpp $<TARGET_OBJECTS:quivelle_module_code>)
quivelle_fuzzer(level_file_fuzzer player/level_file_fuzzer.cpp)
target_link_libraries(level_file_fuzzer PRIVATE quivelle_player_code)
quivelle_fuzzer(audio_decoder_fuzzer player/audio_decoder_fuzzer.cpp)
target_link_libraries(audio_decoder_fuzzer PRIVATE quivelle_media_code)
