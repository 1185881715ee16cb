# The papers each Debian package carries in /usr/share/doc/PACKAGE, made at
# build time: copyright, in Debian's machine-readable form, with the
# notice and licence of everything compiled into the package (the licence
# texts read from the sources built); changelog.gz; and, for quivelle, the
# man page quivelle.1.gz, which help2man makes from the program's own --help
# and each subcommand's. Compressed with gzip -n, so that two builds give
# the same bytes.
find_program(QUIVELLE_GZIP gzip REQUIRED)

# A licence text as a DEP-5 field's continuation lines: each line indented
# by one space, an empty one written " .".
function(quivelle_dep5_text text out)
  string(REGEX REPLACE "\n+$" "" text "${text}")
  string(REPLACE "\n\n" "\n.\n" text "${text}")
  string(REPLACE "\n\n" "\n.\n" text "${text}")
  string(REPLACE "\n" "\n " text "${text}")
  set(${out} " ${text}" PARENT_SCOPE)
endfunction()

file(READ ${PROJECT_SOURCE_DIR}/LICENSE mit)
string(REGEX REPLACE "^MIT License\n\nCopyright[^\n]*\n\n" "" mit "${mit}")
quivelle_dep5_text("${mit}" mit)
file(READ ${kissfft_SOURCE_DIR}/LICENSES/BSD-3-Clause bsd)
string(REGEX REPLACE ".*License-Text:\n+" "" bsd "${bsd}")
quivelle_dep5_text("${bsd}" bsd)
file(READ ${ebur128_SOURCE_DIR}/COPYING ebur128_copyright)
string(REGEX REPLACE "^Copyright \\(c\\) ([^\n]*)\n.*" "\\1" ebur128_copyright "${ebur128_copyright}")
file(STRINGS ${kissfft_SOURCE_DIR}/COPYING kissfft_copyright LIMIT_COUNT 1)
string(REGEX REPLACE "Copyright \\(c\\) ([^.]*[^ .]) *\\..*" "\\1" kissfft_copyright
  "${kissfft_copyright}")

set(copyright_head "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Quivelle
Upstream-Contact: ${QUIVELLE_AUTHOR}

Files: *
Copyright: 2026 The Quivelle authors
License: MIT

Files: kissfft/*
Copyright: ${kissfft_copyright}
License: BSD-3-Clause
Comment: KISS FFT, compiled into the sound analysis.

Files: libebur128/*
Copyright: ${ebur128_copyright}
License: MIT
Comment: libebur128, compiled into the sound analysis.
")
set(copyright_tail "
License: MIT
${mit}

License: BSD-3-Clause
${bsd}
")
# CLI11, whose headers are compiled into quivelle, as Debian's package of it
# gives its notice.
set(cli11 "")
if(TARGET quivelle)
  file(READ /usr/share/doc/libcli11-dev/copyright cli11_papers)
  string(REGEX MATCH "\nFiles: \\*\nCopyright: ([^\n]*)" _ "${cli11_papers}")
  set(cli11_copyright "${CMAKE_MATCH_1}")
  string(REGEX MATCH "\nLicense: BSD-3-clause\n( [^\n]*\n)+" cli11_license "${cli11_papers}")
  string(REGEX REPLACE "^\nLicense: BSD-3-clause\n" "" cli11_license "${cli11_license}")
  string(REGEX REPLACE " +\n" "\n" cli11_license "${cli11_license}")
  string(REGEX REPLACE "\n$" "" cli11_license "${cli11_license}")
  set(cli11 "
Files: CLI11/*
Copyright: ${cli11_copyright}
License: BSD-3-Clause
${cli11_license}
Comment: CLI11's headers, compiled into quivelle.
")
endif()
set(papers ${PROJECT_BINARY_DIR}/papers)
file(WRITE ${papers}/quivelle/copyright "${copyright_head}${cli11}${copyright_tail}")
file(WRITE ${papers}/quivelle-obs/copyright "${copyright_head}${copyright_tail}")
# The players' plugins: Quivelle's own code, built on each player's plugin
# headers, whose licence says what the plugin may be.
file(WRITE ${papers}/vlc-plugin-quivelle/copyright "${copyright_head}
Files: vlc/*
Copyright: 2026 The Quivelle authors
License: MIT
Comment: The VLC plugin is built on VLC's plugin headers (libvlccore-dev) and
 links libvlccore, both under the GNU LGPL, version 2.1 or later. The LGPL
 lets a work that uses the library keep its own licence: the plugin is
 Quivelle's MIT code, and VLC keeps its own licences.
${copyright_tail}")
file(WRITE ${papers}/kodi-visualization-quivelle/copyright "${copyright_head}
Files: kodi/*
Copyright: 2026 The Quivelle authors
License: MIT and GPL-2.0-or-later
Comment: Quivelle's own code is MIT. The add-on is built on Kodi's add-on
 headers (kodi-addons-dev), under the GNU GPL, version 2 or later, whose
 inline code is compiled into it: the add-on as built is therefore
 distributed under the GNU GPL, version 2 or later, as Kodi's own add-ons
 are; its sources stay available under MIT as well.
${copyright_tail}
License: GPL-2.0-or-later
 This program is free software; you can redistribute it and/or modify it
 under the terms of the GNU General Public License as published by the Free
 Software Foundation; either version 2 of the License, or (at your option)
 any later version.
 .
 On Debian systems, the full text of the GNU General Public License version
 2 can be found in /usr/share/common-licenses/GPL-2.
")
file(WRITE ${papers}/audacious-plugin-quivelle/copyright "${copyright_head}
Files: audacious/*
Copyright: 2026 The Quivelle authors
License: MIT
Comment: The Audacious plugins are built on Audacious's plugin headers
 (audacious-dev), under a two-clause BSD licence, and on Qt 5, under the GNU
 LGPL 3; neither makes the plugins anything but Quivelle's MIT code.
${copyright_tail}")
# The Windows zip's quivelle.exe holds the same, and the MinGW-w64
# runtime linked into the exe and the DLL, whose licence (ZPL 2.1) asks
# binary redistributions to carry its notice: the notices, in Windows' line
# endings. (Its win32 threads need no winpthreads; GCC's own runtime is
# under the GCC Runtime Library Exception, which asks for no notice.)
if(QUIVELLE_WINDOWS_ZIP)
  set(mingw_papers /usr/share/doc/mingw-w64-common/copyright)
  if(NOT EXISTS ${mingw_papers})
    message(FATAL_ERROR "${mingw_papers} is missing: install mingw-w64-common")
  endif()
  file(READ ${mingw_papers} mingw)
  string(REGEX MATCH "\nFiles: \\*\nCopyright: ([^\n]*)\nLicense: ZPL-2.1\n(( [^\n]*\n)+)" _
    "${mingw}")
  set(mingw "
Files: the MinGW-w64 runtime, linked into quivelle.exe and QuivelleVis.svp
Copyright: ${CMAKE_MATCH_1}
License: ZPL-2.1
${CMAKE_MATCH_2}")
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/windows-texts/NOTICES.txt
    CONTENT "${copyright_head}${cli11}${mingw}${copyright_tail}" @ONLY NEWLINE_STYLE CRLF)
endif()

set(changelogs)
foreach(package quivelle quivelle-obs vlc-plugin-quivelle audacious-plugin-quivelle
    kodi-visualization-quivelle)
  add_custom_command(OUTPUT ${papers}/${package}/changelog.gz
    COMMAND ${QUIVELLE_GZIP} -n -9 -c ${CMAKE_CURRENT_SOURCE_DIR}/changelog
      > ${papers}/${package}/changelog.gz
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/changelog)
  list(APPEND changelogs ${papers}/${package}/changelog.gz)
endforeach()
install(FILES ${papers}/quivelle/copyright ${papers}/quivelle/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/quivelle)
# Each plugin's package, with its papers, where the plugin is built: the
# target, the package and its component, in threes.
set(plugin_packages quivelle_obs quivelle-obs obs quivelle_audacious audacious-plugin-quivelle
  audacious quivelle_kodi kodi-visualization-quivelle kodi quivelle_vlc vlc-plugin-quivelle vlc)
while(plugin_packages)
  list(POP_FRONT plugin_packages target package component)
  if(TARGET ${target})
    install(FILES ${papers}/${package}/copyright ${papers}/${package}/changelog.gz
      DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
  endif()
endwhile()

# Papers and packages are dated by the changelog's last entry (or by
# SOURCE_DATE_EPOCH), not by the day they were built; so is the man page.
file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/changelog signed REGEX "^ -- ")
list(GET signed 0 signed)
string(REGEX REPLACE ".*>  " "" released "${signed}")
execute_process(COMMAND date -d "${released}" +%s OUTPUT_VARIABLE epoch
  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(epoch $ENV{SOURCE_DATE_EPOCH})
endif()
# cpack dates every file of the packages so too, unless the one who runs it
# gives SOURCE_DATE_EPOCH.
file(WRITE ${PROJECT_BINARY_DIR}/cpack_dates.cmake
  "if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})\n  set(ENV{SOURCE_DATE_EPOCH} ${epoch})\nendif()\n")
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/cpack_dates.cmake)

set(man_page)
if(TARGET quivelle AND NOT CMAKE_CROSSCOMPILING)
  find_program(QUIVELLE_HELP2MAN help2man REQUIRED)
  set(man_page ${papers}/quivelle.1.gz)
  add_custom_command(OUTPUT ${man_page} ${papers}/quivelle.1
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:quivelle> -DOUTPUT=${papers}/commands.h2m
      -P ${CMAKE_CURRENT_SOURCE_DIR}/man_commands.cmake
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${epoch}
      ${QUIVELLE_HELP2MAN} --no-info --section=1 --name "music visualization: render songs to video, play them, trace the module"
        --include=${papers}/commands.h2m --include=${CMAKE_CURRENT_SOURCE_DIR}/quivelle.h2m
        --output=${papers}/quivelle.1
        ./$<TARGET_FILE_NAME:quivelle>
    COMMAND ${QUIVELLE_GZIP} -n -9 -c ${papers}/quivelle.1 > ${man_page}
    # help2man hands the program's name to a shell: run from its folder, a
    # build path with spaces in it stays out of that name.
    WORKING_DIRECTORY $<TARGET_FILE_DIR:quivelle>
    DEPENDS quivelle ${CMAKE_CURRENT_SOURCE_DIR}/man_commands.cmake
      ${CMAKE_CURRENT_SOURCE_DIR}/quivelle.h2m
    COMMENT "Making the man page quivelle.1 with help2man")
  install(FILES ${man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
add_custom_target(quivelle_papers ALL DEPENDS ${changelogs} ${man_page})
