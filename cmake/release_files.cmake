# Writes the files that carry this build's version (read from VERSION_TXT):
# the AppStream metainfo METAINFO_OUT from the template METAINFO_IN, with the
# MIME types of the desktop entry DESKTOP; and the Debian changelog
# CHANGELOG_OUT (gzip -9n, so the same input gives the same bytes).
include(${CMAKE_CURRENT_LIST_DIR}/read_version.cmake)

file(STRINGS ${DESKTOP} mime_line REGEX "^MimeType=")
string(REGEX REPLACE "^MimeType=" "" types "${mime_line}")
string(REPLACE "\\;" ";" types "${types}")  # file(STRINGS) escapes them
set(glimm_mediatypes "")
foreach(type ${types})  # the line's semicolons make it a list
  string(APPEND glimm_mediatypes "    <mediatype>${type}</mediatype>\n")
endforeach()
string(REGEX REPLACE "\n$" "" glimm_mediatypes "${glimm_mediatypes}")
configure_file(${METAINFO_IN} ${METAINFO_OUT} @ONLY)

execute_process(COMMAND date -u -R -d ${glimm_release_date} OUTPUT_VARIABLE when
  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
get_filename_component(changelog ${CHANGELOG_OUT} NAME_WLE)
get_filename_component(dir ${CHANGELOG_OUT} DIRECTORY)
file(WRITE ${dir}/${changelog} "glimm (${glimm_deb_version}) unstable; urgency=medium

  * Built from revision ${glimm_revision} on ${glimm_release_date}.

 -- ${MAINTAINER}  ${when}
")
execute_process(COMMAND gzip -9nf ${dir}/${changelog} COMMAND_ERROR_IS_FATAL ANY)
