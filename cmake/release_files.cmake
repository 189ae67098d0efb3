# Writes the files that carry this build's version (read from VERSION_TXT):
# the AppStream metainfo METAINFO_OUT from the template METAINFO_IN, and the
# Debian changelog CHANGELOG_OUT (gzip -9n, so the same input gives the same bytes).
include(${CMAKE_CURRENT_LIST_DIR}/read_version.cmake)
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
