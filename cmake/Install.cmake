# What `cmake --install` (and `make install`) puts under the prefix: the
# program, its English manual page and the German one beside it, the README
# with the copyright and the changelog, the practice texts and Koch lessons,
# and the menu entry with its icons and its AppStream metainfo.
include(GNUInstallDirs)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Manual pages and changelog go in compressed, without a time stamp in the
# gzip header, so that two builds of the same source give the same files.
find_program(GZIP gzip REQUIRED)
set(CHANGELOG_GZ ${CMAKE_BINARY_DIR}/changelog.gz)
set(COMPRESSED_DOCS ${CHANGELOG_GZ})
# en goes to man1, where man looks under C and English locales, de to de/man1.
foreach(language en de)
  set(page ${CMAKE_SOURCE_DIR}/docs/man/${language}/tastenmeister.1)
  set(page_gz ${CMAKE_BINARY_DIR}/man/${language}/tastenmeister.1.gz)
  add_custom_command(
    OUTPUT ${page_gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man/${language}
    COMMAND ${GZIP} -9 -n -c ${page} > ${page_gz}
    DEPENDS ${page}
    VERBATIM)
  list(APPEND COMPRESSED_DOCS ${page_gz})
endforeach()
add_custom_command(
  OUTPUT ${CHANGELOG_GZ}
  COMMAND ${GZIP} -9 -n -c ${CMAKE_SOURCE_DIR}/packaging/changelog > ${CHANGELOG_GZ}
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog
  VERBATIM)
add_custom_target(compressed_docs ALL DEPENDS ${COMPRESSED_DOCS})

install(TARGETS tastenmeister RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_BINARY_DIR}/man/en/tastenmeister.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_BINARY_DIR}/man/de/tastenmeister.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/de/man1)
install(FILES README.md packaging/copyright ${CHANGELOG_GZ}
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
file(GLOB PRACTICE_TEXTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/texts/*.txt)
install(FILES ${PRACTICE_TEXTS} DESTINATION ${CMAKE_INSTALL_DATADIR}/tastenmeister)
# The lessons keep their folder, so that "koch/lektion-01.txt" names one.
file(GLOB KOCH_LESSONS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/texts/koch/*.txt)
install(FILES ${KOCH_LESSONS} DESTINATION ${CMAKE_INSTALL_DATADIR}/tastenmeister/koch)

# The menu entry, its icon in the hicolor theme (the SVG and the PNG sizes
# made from it by scripts/make-icons) and the software centres' metainfo.
install(FILES desktop/tastenmeister.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES desktop/icons/tastenmeister.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 22 24 32 48 64 128 256)
  install(FILES desktop/icons/${size}x${size}/tastenmeister.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES desktop/invalid.tastenmeister.tastenmeister.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
