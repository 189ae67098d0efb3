# Reads the version text that version.cmake wrote to the file VERSION_TXT and sets
#   glimm_version       the text itself, e.g. 20261215-1a2b3c4 (as `glimm -v` shows it)
#   glimm_deb_version   the Debian package version, e.g. 20261215+git1a2b3c4: a hyphen
#                       would start a Debian revision, and "+git" marks a snapshot
#   glimm_release_date  the build date as YYYY-MM-DD
#   glimm_revision      the short git revision
file(STRINGS ${VERSION_TXT} glimm_version LIMIT_COUNT 1)
if(NOT glimm_version MATCHES "^([0-9][0-9][0-9][0-9])([0-9][0-9])([0-9][0-9])-([0-9a-f]+)$")
  message(FATAL_ERROR "no version text in ${VERSION_TXT}: build glimm first")
endif()
set(glimm_deb_version "${CMAKE_MATCH_1}${CMAKE_MATCH_2}${CMAKE_MATCH_3}+git${CMAKE_MATCH_4}")
set(glimm_release_date "${CMAKE_MATCH_1}-${CMAKE_MATCH_2}-${CMAKE_MATCH_3}")
set(glimm_revision "${CMAKE_MATCH_4}")
