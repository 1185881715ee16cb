# quivelle_icon_png(SIZE FILE): a rule that makes FILE, Quivelle's icon
# (packaging/desktop/quivelle.svg) as a SIZE x SIZE PNG, with rsvg-convert;
# for the desktop's hicolor icons and the Windows exe's.
find_program(QUIVELLE_RSVG_CONVERT rsvg-convert REQUIRED)
function(quivelle_icon_png size file)
  set(svg ${PROJECT_SOURCE_DIR}/packaging/desktop/quivelle.svg)
  get_filename_component(folder ${file} DIRECTORY)
  add_custom_command(OUTPUT ${file}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${QUIVELLE_RSVG_CONVERT} -w ${size} -h ${size} -o ${file} ${svg}
    DEPENDS ${svg})
endfunction()
