# Run by `cmake --install` and by CPack: the files whose place depends on the prefix chosen at
# install time. The prefix /usr (the Debian package) puts the sample settings and the logrotate
# snippet under /etc and the service unit in /lib/systemd/system; any other prefix keeps all of
# them under itself. The unit's ExecStart names the daemon in that prefix's bin/. The completions,
# the copyright and the changelog go under the prefix in any case.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(tolvane_etc /etc)
  set(tolvane_units /lib/systemd/system)
else()
  set(tolvane_etc ${CMAKE_INSTALL_PREFIX}/etc)
  set(tolvane_units ${CMAKE_INSTALL_PREFIX}/lib/systemd/system)
endif()

set(TOLVANE_UNIT_BINDIR ${CMAKE_INSTALL_PREFIX}/bin)
configure_file(${TOLVANE_SOURCE_DIR}/packaging/tolvane@.service.in
  ${TOLVANE_BINARY_DIR}/packaging/tolvane@.service @ONLY)

file(INSTALL ${TOLVANE_SOURCE_DIR}/data/tolvane.xml DESTINATION ${tolvane_etc}/tolvane)
file(INSTALL ${TOLVANE_SOURCE_DIR}/packaging/tolvane.logrotate DESTINATION ${tolvane_etc}/logrotate.d
  RENAME tolvane)
file(INSTALL ${TOLVANE_BINARY_DIR}/packaging/tolvane@.service DESTINATION ${tolvane_units})

foreach(program tolvane tolvane-user tolvane-worldsim)
  file(INSTALL ${TOLVANE_SOURCE_DIR}/packaging/completion/${program}
    DESTINATION ${CMAKE_INSTALL_PREFIX}/share/bash-completion/completions)
endforeach()
set(tolvane_doc ${CMAKE_INSTALL_PREFIX}/share/doc/tolvane)
file(INSTALL ${TOLVANE_SOURCE_DIR}/packaging/copyright DESTINATION ${tolvane_doc})
# Compressed as Debian keeps a package's changelog.
execute_process(COMMAND gzip -9nc ${TOLVANE_SOURCE_DIR}/packaging/changelog
  OUTPUT_FILE ${TOLVANE_BINARY_DIR}/packaging/changelog.gz)
file(INSTALL ${TOLVANE_BINARY_DIR}/packaging/changelog.gz DESTINATION ${tolvane_doc})
