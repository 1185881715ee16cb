# quivelle_bench: Google Benchmark over the module and the render path.
find_package(benchmark REQUIRED)
add_executable(quivelle_bench
  bench/module_bench.cpp
  bench/render_path_bench.cpp
  $<TARGET_OBJECTS:quivelle_module_code>)
target_include_directories(quivelle_bench PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(quivelle_bench PRIVATE quivelle_media_code benchmark::benchmark_main)
