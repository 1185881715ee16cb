# The 32-bit Windows build (QuivelleVis.svp and quivelle.exe), cross-built
# from the same sources as a nested project, and what its tests need: MinGW's
# objdump, Wine and a Wine prefix inside the build folder.
find_program(QUIVELLE_MINGW_CXX i686-w64-mingw32-g++-win32)
if(QUIVELLE_MINGW_CXX)
  set(windows_default ON)
else()
  set(windows_default OFF)
endif()
option(QUIVELLE_WINDOWS "Cross-build the Windows DLL and test it under Wine" ${windows_default})
if(NOT QUIVELLE_WINDOWS)
  return()
endif()

include(ExternalProject)
set(QUIVELLE_WINDOWS_BIN ${PROJECT_BINARY_DIR}/windows/bin)
ExternalProject_Add(windows_build
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${PROJECT_BINARY_DIR}/windows
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-i686.cmake
    -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
    -DCMAKE_COMPILE_WARNING_AS_ERROR=${CMAKE_COMPILE_WARNING_AS_ERROR}
  # The linker stamps the PE headers with SOURCE_DATE_EPOCH where it is
  # set: the release's date, not the build's.
  BUILD_COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${QUIVELLE_RELEASE_EPOCH}
    ${CMAKE_COMMAND} --build <BINARY_DIR>
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${QUIVELLE_WINDOWS_BIN}/QuivelleVis.svp ${QUIVELLE_WINDOWS_BIN}/quivelle.exe)

# For Windows users, a zip of one folder: the module and quivelle.exe
# stripped of their symbols (the module's export table stays), a note on
# where the module goes, the licence and the notices of everything compiled
# in, the texts with Windows' line endings. The same bytes from every build
# of the same sources: the entries in one order, dated as the release.
find_program(QUIVELLE_MINGW_STRIP i686-w64-mingw32-strip REQUIRED)
set(zip_name quivelle-${PROJECT_VERSION}-win32)
set(QUIVELLE_WINDOWS_ZIP ${PROJECT_BINARY_DIR}/${zip_name}.zip)
set(zip_texts ${PROJECT_BINARY_DIR}/windows-texts)
# The name players list the module by: its descriptor's.
file(STRINGS ${PROJECT_SOURCE_DIR}/module/export/descriptor.cpp named REGEX "displayName\\[\\] = ")
string(REGEX MATCH "\"([^\"]*)\"" named "${named}")
set(QUIVELLE_DISPLAY_NAME "${CMAKE_MATCH_1}")
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows-readme.txt ${zip_texts}/README.txt
  @ONLY NEWLINE_STYLE CRLF)
# A level file to try quivelle.exe with: 100 frames stepping through every
# level, so that the spin and the warp change from frame to frame.
add_custom_command(OUTPUT ${zip_texts}/demo.levels
  COMMAND ${PROJECT_SOURCE_DIR}/tools/make-levels 100 > ${zip_texts}/demo.levels
  DEPENDS ${PROJECT_SOURCE_DIR}/tools/make-levels)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
file(CONFIGURE OUTPUT ${zip_texts}/LICENSE.txt CONTENT "${licence}" @ONLY NEWLINE_STYLE CRLF)
set(zip_folder ${PROJECT_BINARY_DIR}/windows-zip/${zip_name})
find_program(QUIVELLE_ZIP zip REQUIRED)
set(zip_entries)
foreach(file LICENSE.txt NOTICES.txt QuivelleVis.svp README.txt demo.levels quivelle.exe)
  list(APPEND zip_entries ${zip_name}/${file})
endforeach()
add_custom_command(OUTPUT ${QUIVELLE_WINDOWS_ZIP}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${PROJECT_BINARY_DIR}/windows-zip
  COMMAND ${CMAKE_COMMAND} -E make_directory ${zip_folder}
  # strip writes the PE header again, dated SOURCE_DATE_EPOCH where set.
  COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${QUIVELLE_RELEASE_EPOCH}
    ${QUIVELLE_MINGW_STRIP} --strip-all -o ${zip_folder}/QuivelleVis.svp
    ${QUIVELLE_WINDOWS_BIN}/QuivelleVis.svp
  COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${QUIVELLE_RELEASE_EPOCH}
    ${QUIVELLE_MINGW_STRIP} --strip-all -o ${zip_folder}/quivelle.exe
    ${QUIVELLE_WINDOWS_BIN}/quivelle.exe
  COMMAND ${CMAKE_COMMAND} -E copy ${zip_texts}/README.txt ${zip_texts}/LICENSE.txt
    ${zip_texts}/NOTICES.txt ${zip_texts}/demo.levels ${zip_folder}
  # Info-ZIP's zip, without the extra fields that would carry the files'
  # owners and access times (-X), nor folder entries (-D); its times are
  # the local clock's, here UTC.
  COMMAND ${CMAKE_COMMAND} -E chdir ${PROJECT_BINARY_DIR}/windows-zip touch
    -d @${QUIVELLE_RELEASE_EPOCH} ${zip_entries}
  COMMAND ${CMAKE_COMMAND} -E rm -f ${QUIVELLE_WINDOWS_ZIP}
  COMMAND ${CMAKE_COMMAND} -E chdir ${PROJECT_BINARY_DIR}/windows-zip ${CMAKE_COMMAND} -E env TZ=UTC
    ${QUIVELLE_ZIP} -X -D -q ${QUIVELLE_WINDOWS_ZIP} ${zip_entries}
  DEPENDS windows_build ${QUIVELLE_WINDOWS_BIN}/QuivelleVis.svp ${QUIVELLE_WINDOWS_BIN}/quivelle.exe
    ${zip_texts}/README.txt ${zip_texts}/demo.levels ${zip_texts}/LICENSE.txt ${zip_texts}/NOTICES.txt
  COMMENT "Packing ${QUIVELLE_WINDOWS_ZIP}")
add_custom_target(windows_zip ALL DEPENDS ${QUIVELLE_WINDOWS_ZIP})

if(QUIVELLE_TESTS)
  find_program(QUIVELLE_WINE wine REQUIRED)
  find_program(QUIVELLE_WINEBOOT wineboot REQUIRED)
  find_program(QUIVELLE_MINGW_OBJDUMP i686-w64-mingw32-objdump REQUIRED)
  # One Wine prefix for the suite, inside the build folder; no Mono or Gecko.
  # Wine's server keeps its socket in a folder it makes under TMPDIR, and
  # leaves it: that folder is the build folder's too.
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/wine-tmp)
  set(QUIVELLE_WINE_ENVIRONMENT
    "WINEPREFIX=${PROJECT_BINARY_DIR}/wine-prefix TMPDIR=${PROJECT_BINARY_DIR}/wine-tmp WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=")
  separate_arguments(wine_environment_list UNIX_COMMAND "${QUIVELLE_WINE_ENVIRONMENT}")
  add_test(NAME wine_prefix_setup
    COMMAND ${CMAKE_COMMAND} -E env ${wine_environment_list} ${QUIVELLE_WINEBOOT} -i)
  set_tests_properties(wine_prefix_setup PROPERTIES FIXTURES_SETUP wine LABELS wine)
endif()
