# The papers made at build time: the man page quivelle.1.gz, which help2man
# makes from the program's own --help and each subcommand's, and the
# Windows zip's NOTICES.txt. Dated as the release is
# (cmake/release_date.cmake), compressed with gzip -n: two builds give the
# same bytes. The Debian packages' own papers are debian/'s.
find_program(QUIVELLE_GZIP gzip REQUIRED)
set(papers ${PROJECT_BINARY_DIR}/papers)

# The Windows zip's NOTICES.txt: the source's copyright statement, and the
# MinGW-w64 runtime linked into the exe and the DLL, whose licence (ZPL 2.1)
# asks binary redistributions to carry its notice; in Windows' line endings.
# (Its win32 threads need no winpthreads; GCC's own runtime is under the GCC
# Runtime Library Exception, which asks for no notice.)
if(QUIVELLE_WINDOWS_ZIP)
  set(mingw_papers /usr/share/doc/mingw-w64-common/copyright)
  if(NOT EXISTS ${mingw_papers})
    message(FATAL_ERROR "${mingw_papers} is missing: install mingw-w64-common")
  endif()
  file(READ ${mingw_papers} mingw)
  file(READ ${PROJECT_SOURCE_DIR}/debian/copyright copyright)
  string(REGEX MATCH "\nFiles: \\*\nCopyright: ([^\n]*)\nLicense: ZPL-2.1\n(( [^\n]*\n)+)" _
    "${mingw}")
  set(mingw "
Files: the MinGW-w64 runtime, linked into quivelle.exe and QuivelleVis.svp
Copyright: ${CMAKE_MATCH_1}
License: ZPL-2.1
${CMAKE_MATCH_2}")
  set(preface "quivelle.exe and QuivelleVis.svp are Quivelle's own code, under the MIT
licence, with what the statement below names as compiled into them: KISS FFT
and libebur128, CLI11's headers, and the MinGW-w64 runtime. (What it says of
FFmpeg and the players' plugins is of the Debian packages, not of this zip.)

")
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/windows-texts/NOTICES.txt
    CONTENT "${preface}${copyright}${mingw}" @ONLY NEWLINE_STYLE CRLF)
endif()

set(man_page)
if(TARGET quivelle AND NOT CMAKE_CROSSCOMPILING)
  # The sections help2man cannot know: real paths of this install.
  set(QUIVELLE_FULL_MODULE_DIR ${CMAKE_INSTALL_PREFIX}/${QUIVELLE_MODULE_DIR})
  set(QUIVELLE_FULL_DOC_DIR ${CMAKE_INSTALL_FULL_DATAROOTDIR}/doc/quivelle)
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/quivelle.h2m.in ${papers}/quivelle.h2m @ONLY)
  find_program(QUIVELLE_HELP2MAN help2man REQUIRED)
  set(man_page ${papers}/quivelle.1.gz)
  add_custom_command(OUTPUT ${man_page} ${papers}/quivelle.1
    # Help wrapped to 72 columns: man indents it by 7 more, within 80.
    COMMAND ${CMAKE_COMMAND} -E env COLUMNS=72 ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:quivelle>
      -DOUTPUT=${papers}/commands.h2m -P ${CMAKE_CURRENT_SOURCE_DIR}/man_commands.cmake
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${QUIVELLE_RELEASE_EPOCH} COLUMNS=72 LC_ALL=C.UTF-8
      ${QUIVELLE_HELP2MAN} --no-info --locale=C.UTF-8 --section=1
        # --version names the module it finds, which is the build's own:
        # the page says the version alone.
        "--version-string=quivelle ${PROJECT_VERSION}" --name "music visualization: render songs to video, play them, trace the module"
        --include=${papers}/commands.h2m --include=${papers}/quivelle.h2m
        --output=${papers}/quivelle.help2man
        ./$<TARGET_FILE_NAME:quivelle>
    # The help holds UTF-8 (song tags' dashes): said in the first line, where
    # man's preconv looks for it.
    COMMAND ${CMAKE_COMMAND} -DINPUT=${papers}/quivelle.help2man -DOUTPUT=${papers}/quivelle.1
      -P ${CMAKE_CURRENT_SOURCE_DIR}/man_coding.cmake
    COMMAND ${QUIVELLE_GZIP} -n -9 -c ${papers}/quivelle.1 > ${man_page}
    # help2man hands the program's name to a shell: run from its folder, a
    # build path with spaces in it stays out of that name.
    WORKING_DIRECTORY $<TARGET_FILE_DIR:quivelle>
    DEPENDS quivelle ${CMAKE_CURRENT_SOURCE_DIR}/man_commands.cmake
      ${CMAKE_CURRENT_SOURCE_DIR}/man_coding.cmake ${papers}/quivelle.h2m
    COMMENT "Making the man page quivelle.1 with help2man")
  install(FILES ${man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
add_custom_target(quivelle_papers ALL DEPENDS ${man_page})
