# `cpack -G DEB` in a build configured for the prefix /usr makes the Debian
# package. Its library dependencies come from dpkg-shlibdeps, so they name
# the ncursesw and C++ runtime packages of the release it is built on. SDL2
# and the sound server's client library are loaded at run time, which
# dpkg-shlibdeps cannot see: they are named here, with the 256-colour entries
# of the eight-colour families (rxvt-256color, vte-256color...), through which
# the bright colours go out as their own codes.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tastenmeister)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
set(CPACK_PACKAGE_CONTACT "Tastenmeister-Entwickler <tastenmeister@tastenmeister.invalid>")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libsdl2-2.0-0 (>= 2.0.16), libpulse0 (>= 0.99.1), ncurses-term")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Morsetrainer für das Textterminal
Tastenmeister übt Morsezeichen im Textterminal: es morst getippte Zeichen
und Textdateien, übersetzt eingegebene Codes, entschlüsselt Morsezeichen,
die mit einer Maustaste oder einem Joystickknopf gegeben werden, und prüft
das Gehör mit einer zeitlich gemessenen Prüfung. Übungstexte liegen in
/usr/share/tastenmeister.")
include(CPack)
