# The Debian package: `cpack` in a build folder (scripts/package) makes tolvane_VERSION_ARCH.deb.
# It installs with the prefix /usr, so the settings land in /etc (packaging/install-system.cmake);
# the maintainer scripts create the tolvane user and the folder of the worlds.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tolvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Tolvane developers <tolvane@example.org>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Tolvane developers <tolvane@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "terrain manager bot for a networked 3-D world")
set(CPACK_PACKAGE_DESCRIPTION
  "Tolvane lets the users of one world edit its terrain with marker objects\n\
and chat commands. It runs as a daemon, one systemd instance (tolvane@WORLD)\n\
per world. The package also holds a stand-in world server (tolvane-worldsim)\n\
and an avatar client (tolvane-user) for trying it out.")
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# deb-systemd-invoke and deb-systemd-helper come with init-system-helpers.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser, init-system-helpers (>= 1.54~)")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS logrotate)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS bash-completion)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${CMAKE_CURRENT_LIST_DIR}/conffiles
  ${CMAKE_CURRENT_LIST_DIR}/postinst
  ${CMAKE_CURRENT_LIST_DIR}/prerm
  ${CMAKE_CURRENT_LIST_DIR}/postrm)
include(CPack)
