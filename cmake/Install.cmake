# What `cmake --install` (and `make install`) puts under the prefix: the
# program, its German manual page, the README with the copyright and the
# changelog, and the practice texts.
include(GNUInstallDirs)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Manual page and changelog go in compressed, without a time stamp in the
# gzip header, so that two builds of the same source give the same files.
find_program(GZIP gzip REQUIRED)
set(MANPAGE_GZ ${CMAKE_BINARY_DIR}/tastenmeister.1.gz)
set(CHANGELOG_GZ ${CMAKE_BINARY_DIR}/changelog.gz)
add_custom_command(
  OUTPUT ${MANPAGE_GZ}
  COMMAND ${GZIP} -9 -n -c ${CMAKE_SOURCE_DIR}/docs/tastenmeister.1 > ${MANPAGE_GZ}
  DEPENDS ${CMAKE_SOURCE_DIR}/docs/tastenmeister.1
  VERBATIM)
add_custom_command(
  OUTPUT ${CHANGELOG_GZ}
  COMMAND ${GZIP} -9 -n -c ${CMAKE_SOURCE_DIR}/packaging/changelog > ${CHANGELOG_GZ}
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog
  VERBATIM)
add_custom_target(compressed_docs ALL DEPENDS ${MANPAGE_GZ} ${CHANGELOG_GZ})

install(TARGETS tastenmeister RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${MANPAGE_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md packaging/copyright ${CHANGELOG_GZ}
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
file(GLOB PRACTICE_TEXTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/texts/*.txt)
install(FILES ${PRACTICE_TEXTS} DESTINATION ${CMAKE_INSTALL_DATADIR}/tastenmeister)
