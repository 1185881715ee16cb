# The release's date, for whatever a build writes that carries one (the man
# page, the AppStream metainfo, the Windows binaries' time stamps and the
# zip's entries): debian/changelog's last entry, or SOURCE_DATE_EPOCH when
# the one who builds gives it, so that two builds give the same bytes.
file(STRINGS ${PROJECT_SOURCE_DIR}/debian/changelog signed REGEX "^ -- ")
list(GET signed 0 signed)
string(REGEX REPLACE ".*>  " "" released "${signed}")
execute_process(COMMAND date -d "${released}" +%s OUTPUT_VARIABLE QUIVELLE_RELEASE_EPOCH
  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(QUIVELLE_RELEASE_EPOCH $ENV{SOURCE_DATE_EPOCH})
endif()
