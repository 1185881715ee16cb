# In the native build: the page cross-built to WebAssembly as a nested
# project, and its tests, which compare it with this build's quivelle: a
# Node run of the trace, and the page itself in Debian's Chromium, driven by
# playwright-core from web/node_modules (tools/install-deps runs npm ci).
find_program(QUIVELLE_WASM_LD wasm-ld-14)
find_file(QUIVELLE_WASI_LIBC libc.a PATHS /usr/lib/wasm32-wasi NO_DEFAULT_PATH)
if(QUIVELLE_WASM_LD AND QUIVELLE_WASI_LIBC)
  set(page_default ON)
else()
  set(page_default OFF)
endif()
option(QUIVELLE_PAGE "Build the browser page (WebAssembly) and test it in Chromium" ${page_default})
if(NOT QUIVELLE_PAGE)
  return()
endif()

include(ExternalProject)
set(QUIVELLE_PAGE_DIR ${PROJECT_BINARY_DIR}/web-page)
ExternalProject_Add(page_build
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${QUIVELLE_PAGE_DIR}
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/wasm32-wasi.cmake
    -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
    -DCMAKE_COMPILE_WARNING_AS_ERROR=${CMAKE_COMPILE_WARNING_AS_ERROR}
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${QUIVELLE_PAGE_DIR}/quivelle.html ${QUIVELLE_PAGE_DIR}/quivelle-test.html
    ${QUIVELLE_PAGE_DIR}/quivelle.wasm)

if(NOT QUIVELLE_TESTS)
  return()
endif()
add_executable(native_levels ${CMAKE_CURRENT_SOURCE_DIR}/native_levels.cpp)
target_link_libraries(native_levels PRIVATE quivelle_engine)

find_program(QUIVELLE_NODE node REQUIRED)
find_program(QUIVELLE_CHROMIUM chromium REQUIRED)
set(page_environment
  QUIVELLE_PAGE=${QUIVELLE_PAGE_DIR}/quivelle-test.html
  QUIVELLE_SHIPPED_PAGE=${QUIVELLE_PAGE_DIR}/quivelle.html
  QUIVELLE_WASM=${QUIVELLE_PAGE_DIR}/quivelle.wasm
  QUIVELLE=$<TARGET_FILE:quivelle>
  QUIVELLE_NATIVE_LEVELS=$<TARGET_FILE:native_levels>
  QUIVELLE_CHROMIUM=${QUIVELLE_CHROMIUM})
add_custom_target(page_test_programs ALL DEPENDS page_build native_levels quivelle QuivelleVis)

add_test(NAME Page.TraceInNode COMMAND ${QUIVELLE_NODE} --test --test-reporter=tap
  ${CMAKE_CURRENT_SOURCE_DIR}/trace_node_test.mjs)
add_test(NAME Page.DrawLoopInNode COMMAND ${QUIVELLE_NODE} --test --test-reporter=tap
  ${CMAKE_CURRENT_SOURCE_DIR}/draw_loop_test.mjs)
# One CTest case a browser test, picked by the first word of its name, so
# that they run side by side.
set(page_tests trace levels plays formats keys focus listens errors)
set(page_player_tests smooth long sharp hands phone landmarks manual order)
foreach(file page page_player)
  foreach(name ${${file}_tests})
    add_test(NAME Page.${name}
      COMMAND ${QUIVELLE_NODE} --test --test-reporter=tap --test-name-pattern=^${name}:
        ${CMAKE_CURRENT_SOURCE_DIR}/${file}_test.mjs)
    # A pattern that matches no test would pass with nothing run.
    set_tests_properties(Page.${name} PROPERTIES FAIL_REGULAR_EXPRESSION "# tests 0")
    set_tests_properties(Page.${name} PROPERTIES ENVIRONMENT "${page_environment}" TIMEOUT 600
      LABELS browser)
  endforeach()
endforeach()
set_tests_properties(Page.TraceInNode PROPERTIES ENVIRONMENT "${page_environment}" TIMEOUT 600
  LABELS browser)
set_tests_properties(Page.DrawLoopInNode PROPERTIES TIMEOUT 600 LABELS browser)
