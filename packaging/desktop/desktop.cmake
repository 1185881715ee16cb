# What the desktop knows quivelle by: the .desktop entry that puts it in the
# app menu and in a file manager's "Open with" for every kind of audio
# FFmpeg decodes, its icon in hicolor (the SVG, and PNGs made from it by
# rsvg-convert at the usual sizes), and its AppStream metainfo for software
# centres.
include(${PROJECT_SOURCE_DIR}/cmake/icon_png.cmake)
set(desktop ${PROJECT_BINARY_DIR}/desktop)
set(QUIVELLE_AUDIO_MIME_TYPES
  "audio/mpeg;audio/mp4;audio/x-m4a;audio/aac;audio/x-aac;audio/flac;audio/x-flac;audio/ogg;audio/x-vorbis+ogg;audio/x-opus+ogg;audio/opus;audio/x-wav;audio/wav;audio/x-aiff;audio/x-ms-wma;audio/x-matroska;audio/webm;audio/x-ape;audio/x-wavpack;audio/x-musepack;audio/x-tta;audio/ac3;audio/vnd.dts;audio/amr;audio/x-speex+ogg;audio/x-mod;audio/x-it;audio/x-s3m;audio/x-xm;")
configure_file(${CMAKE_CURRENT_LIST_DIR}/quivelle.desktop.in ${desktop}/${QUIVELLE_APP_ID}.desktop
  @ONLY)
# The release is dated by the changelog, as the man page is.
execute_process(COMMAND date -u -d @${QUIVELLE_RELEASE_EPOCH} +%F OUTPUT_VARIABLE QUIVELLE_RELEASE_DATE
  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
# A software centre shows the screenshot (docs/quivelle-play.png, taken by
# tools/screenshot-play) from the web: only a build that knows the project's
# home can name it.
set(QUIVELLE_METAINFO_WEB "")
if(QUIVELLE_HOMEPAGE)
  set(QUIVELLE_METAINFO_WEB "
  <url type=\"homepage\">${QUIVELLE_HOMEPAGE}</url>
  <screenshots>
    <screenshot type=\"default\">
      <caption>A song playing in quivelle's window</caption>
      <image>${QUIVELLE_HOMEPAGE}/docs/quivelle-play.png</image>
    </screenshot>
  </screenshots>")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/quivelle.metainfo.xml.in
  ${desktop}/${QUIVELLE_APP_ID}.metainfo.xml @ONLY)
install(FILES ${desktop}/${QUIVELLE_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
install(FILES ${desktop}/${QUIVELLE_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)

set(icons ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/quivelle.svg DESTINATION ${icons}/scalable/apps)
set(pngs)
foreach(size 16 24 32 48 64 128 256)
  set(png ${desktop}/${size}/quivelle.png)
  quivelle_icon_png(${size} ${png})
  install(FILES ${png} DESTINATION ${icons}/${size}x${size}/apps)
  list(APPEND pngs ${png})
endforeach()
add_custom_target(quivelle_icons ALL DEPENDS ${pngs})
