# What `cmake --install` puts in place (the binary, stripped with --strip, the
# manual page, the desktop entry, the AppStream metainfo, the icons and the
# copyright), and the Debian package that CPack makes of the same files.
include(GNUInstallDirs)

set(GLIMM_MAINTAINER "Glimm maintainers <maintainers@users.noreply.c-seed-85d81dc8.example>")
# The project's public home; the metainfo's screenshot is the repository's
# docs/screenshot.png served from there.
set(GLIMM_HOMEPAGE "https://glimm.example")

# The manual page, compressed as Debian expects (-n: no name or time stamp).
set(man_gz ${CMAKE_BINARY_DIR}/gen/glimm.1.gz)
add_custom_command(OUTPUT ${man_gz}
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/docs/glimm.1 ${CMAKE_BINARY_DIR}/gen/glimm.1
  COMMAND gzip -9nf ${CMAKE_BINARY_DIR}/gen/glimm.1
  DEPENDS ${CMAKE_SOURCE_DIR}/docs/glimm.1 VERBATIM)

# The files that name this build's version.
set(metainfo ${CMAKE_BINARY_DIR}/gen/org.glimm.viewer.metainfo.xml)
set(changelog ${CMAKE_BINARY_DIR}/gen/changelog.gz)
add_custom_command(OUTPUT ${metainfo} ${changelog}
  COMMAND ${CMAKE_COMMAND} -DVERSION_TXT=${CMAKE_BINARY_DIR}/gen/version.txt
          -DMETAINFO_IN=${CMAKE_SOURCE_DIR}/assets/org.glimm.viewer.metainfo.xml.in -DMETAINFO_OUT=${metainfo}
          -DDESKTOP=${CMAKE_SOURCE_DIR}/assets/org.glimm.viewer.desktop
          -DCHANGELOG_OUT=${changelog} -DGLIMM_HOMEPAGE=${GLIMM_HOMEPAGE} -DMAINTAINER=${GLIMM_MAINTAINER}
          -P ${CMAKE_SOURCE_DIR}/cmake/release_files.cmake
  DEPENDS ${CMAKE_BINARY_DIR}/gen/version.txt ${CMAKE_SOURCE_DIR}/assets/org.glimm.viewer.metainfo.xml.in
          ${CMAKE_SOURCE_DIR}/assets/org.glimm.viewer.desktop
          ${CMAKE_SOURCE_DIR}/cmake/release_files.cmake ${CMAKE_SOURCE_DIR}/cmake/read_version.cmake
  VERBATIM)
add_custom_target(glimm_install_files DEPENDS ${man_gz} ${metainfo} ${changelog})
add_dependencies(glimm_install_files glimm_version)
add_dependencies(glimm glimm_install_files)  # so that a build of glimm alone installs

install(TARGETS glimm RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${man_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES assets/org.glimm.viewer.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${metainfo} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 16 24 32 48 64 128 256 512)
  set(png ${CMAKE_SOURCE_DIR}/assets/icons/${size}.png)
  if(size EQUAL 512)
    set(png ${CMAKE_SOURCE_DIR}/assets/icon.png)  # the one built into the program
  endif()
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME org.glimm.viewer.png)
endforeach()
install(FILES packaging/copyright ${changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR})

# cpack -G DEB (after building): glimm_<version>_amd64.deb. The version comes
# from the build (cmake/cpack_version.cmake), dependencies from dpkg-shlibdeps.
set(CPACK_PACKAGE_NAME glimm)
set(CPACK_PACKAGE_CONTACT ${GLIMM_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "image viewer for inspecting images pixel by pixel")
set(CPACK_PACKAGE_DESCRIPTION "Glimm shows one image at a time and zooms through a fixed ladder from 1/4x
to 2048x, drawn pixelated or smooth. A status bar reads out the pixel under
the pointer: its position, its RGB value and its YCbCr value under BT.601 or
BT.709, in hexadecimal and in decimal, exactly as decoded. Rows can be counted
from the top or from the bottom.

Images come from the command line, an open dialog or dropped files; formats,
JPEG, PNG, BMP and GIF among them, are recognised by content. Glimm writes
nothing: no configuration and no cache.")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${GLIMM_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fonts-dejavu-core)  # without them ImGui's own font stands in
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/cmake/cpack_version.cmake)
set(CPACK_GLIMM_VERSION_TXT ${CMAKE_BINARY_DIR}/gen/version.txt)
include(CPack)
