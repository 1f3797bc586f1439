# The Debian package (cpack -G DEB, see scripts/package): the stripped binary in /usr/bin,
# the compressed manual page, the copyright file and the changelog; its dependencies computed
# from the binary by dpkg-shlibdeps; its maintainer MOUSETEST_MAINTAINER.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mousetest)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${MOUSETEST_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${MOUSETEST_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen text-mode mouse test utility for terminals")
set(CPACK_PACKAGE_DESCRIPTION
  "mousetest shows what a mouse and a terminal report: the buttons, the position,
the cursor ranges, the report rate and the tracking speed, on an 80 x 25 text
screen. The mouse is the terminal's own or a Linux input device; its reports
can be recorded and replayed.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
