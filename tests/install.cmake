# Install and packaging checks: the help's keys against the manual page; an
# install into a DESTDIR, checked with desktop-file-validate and appstreamcli;
# the Debian package, built with CPack and checked with lintian. Needs
# desktop-file-utils, appstream, lintian, dpkg-dev and file (scripts/deps.sh test).
add_test(NAME man_keys
  COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/install/man_keys.py $<TARGET_FILE:glimm> ${CMAKE_SOURCE_DIR}/docs/glimm.1)
add_test(NAME install_tree COMMAND sh ${CMAKE_SOURCE_DIR}/tests/install/check_install.sh ${CMAKE_BINARY_DIR})
add_test(NAME install_deb COMMAND sh ${CMAKE_SOURCE_DIR}/tests/install/check_deb.sh ${CMAKE_BINARY_DIR})
# Both install from the build directory (which notes what it installed there).
set_tests_properties(install_tree install_deb PROPERTIES RESOURCE_LOCK glimm_install TIMEOUT 300 LABELS install)
