# QuivelleVis.svp: plain functions over static storage, no exceptions, no RTTI.
add_library(quivelle_module_code OBJECT
  core/module_state.cpp
  synth/plasma_plane.cpp
  synth/texture_setup.cpp
  render/rotate.cpp
  render/warp.cpp
  render/blit.cpp
  render/frame_driver.cpp
  host/spare_callback.cpp
  host/descriptor.cpp
  $<$<PLATFORM_ID:Windows>:host/library_entry.cpp>)
target_include_directories(quivelle_module_code PUBLIC ${PROJECT_SOURCE_DIR})
target_compile_options(quivelle_module_code PRIVATE -fno-exceptions -fno-rtti)
set_target_properties(quivelle_module_code PROPERTIES
  POSITION_INDEPENDENT_CODE ON
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON)

add_library(QuivelleVis SHARED $<TARGET_OBJECTS:quivelle_module_code>)
set_target_properties(QuivelleVis PROPERTIES PREFIX "" OUTPUT_NAME QuivelleVis SUFFIX ".svp")
# QueryModule is the library's only export: a version script on Linux, a
# module-definition file (undecorated name, ordinal 1) on Windows.
if(WIN32)
  set(exports ${PROJECT_SOURCE_DIR}/host/QuivelleVis.def)
  # Players on Windows call in with whatever stack alignment they keep; the
  # DLL carries its runtime so it imports only from system DLLs.
  target_compile_options(quivelle_module_code PRIVATE -mincoming-stack-boundary=2)
  target_link_options(QuivelleVis PRIVATE ${exports} -static-libgcc -static-libstdc++)
else()
  set(exports ${PROJECT_SOURCE_DIR}/host/exports.map)
  target_link_options(QuivelleVis PRIVATE -Wl,--version-script=${exports} -Wl,--no-undefined)
  target_link_libraries(QuivelleVis PRIVATE m)
endif()
set_property(TARGET QuivelleVis APPEND PROPERTY LINK_DEPENDS ${exports})
