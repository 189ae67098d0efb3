# Run by cpack: the package takes the Debian form of the version that the
# build wrote (see read_version.cmake), so package and program agree.
set(VERSION_TXT ${CPACK_GLIMM_VERSION_TXT})
include(${CMAKE_CURRENT_LIST_DIR}/read_version.cmake)
set(CPACK_PACKAGE_VERSION ${glimm_deb_version})
