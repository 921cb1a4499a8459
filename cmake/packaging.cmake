# Installation and the Debian package. Included last by the top-level
# CMakeLists.txt, so that every program target already exists.
#
#   cmake --install build --prefix /usr/local     # or: cd build && cpack
#
# Layout below the prefix (Debian's for a game and its sysop tools):
#   games/sabrewake                  the door game, sabrewake(6)
#   sbin/sabrout, sbin/sabrnode      the sysop's tools, section 8
#   share/man/man6, man8             the man pages, gzipped
#   share/doc/sabrewake/             README.md, sysop.md
#   share/sabrewake/starter/         files to copy into a new game directory

include(GNUInstallDirs)

# Installing never builds: install and cpack take the build tree as it is,
# so that the package test can run cpack while other tests run the programs.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

set(SABREWAKE_INSTALL_GAMESDIR "games" CACHE STRING
    "Directory below the prefix for the game program")
set(SABREWAKE_INSTALL_STARTERDIR "${CMAKE_INSTALL_DATADIR}/sabrewake/starter")
set(SABREWAKE_INSTALL_DOCDIR "${CMAKE_INSTALL_DATADIR}/doc/sabrewake")

install(TARGETS sabrewake RUNTIME DESTINATION ${SABREWAKE_INSTALL_GAMESDIR})
install(TARGETS sabrout RUNTIME DESTINATION ${CMAKE_INSTALL_SBINDIR})
if(TARGET sabrnode)
  install(TARGETS sabrnode RUNTIME DESTINATION ${CMAKE_INSTALL_SBINDIR})
endif()

# Man pages: every docs/man/NAME.N, gzipped without a time stamp (as Debian
# ships them) and installed into manN.
file(GLOB sabrewake_man_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/man/*.[1-9])
set(sabrewake_man_pages)
foreach(source IN LISTS sabrewake_man_sources)
  get_filename_component(page ${source} NAME)
  string(REGEX REPLACE "^.*\\.([1-9])$" "\\1" section ${page})
  set(packed ${CMAKE_BINARY_DIR}/man/${page}.gz)
  add_custom_command(OUTPUT ${packed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND gzip -9 -n -c ${source} > ${packed}
    DEPENDS ${source}
    COMMENT "Packing man page ${page}"
    VERBATIM)
  list(APPEND sabrewake_man_pages ${packed})
  install(FILES ${packed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()
add_custom_target(man_pages ALL DEPENDS ${sabrewake_man_pages})

install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/docs/sysop.md
        DESTINATION ${SABREWAKE_INSTALL_DOCDIR})

# The starter game directory: the sysop copies it; the package never writes
# into a game directory itself.
file(GLOB sabrewake_starter_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/starter/*)
install(FILES ${sabrewake_starter_files} DESTINATION ${SABREWAKE_INSTALL_STARTERDIR})

# ---- The Debian package (cpack -G DEB) ---------------------------------------

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "sabrewake")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES TRUE)
set(CPACK_PACKAGE_VENDOR "Saltmarsh Software")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "multi-player pirate door game for bulletin board systems")
set(SABREWAKE_PACKAGE_MAINTAINER "Saltmarsh Software <sabrewake@saltmarsh.invalid>" CACHE STRING
    "Maintainer field of the Debian package")

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${SABREWAKE_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION "games")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
# The extended description in plain paragraphs; CPack puts the summary in
# front and indents the lines as the control file wants them.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"sabrewake is a door game: a BBS writes a drop file (DORINFO1.DEF) and runs
the game for one caller on a pseudo-terminal, a serial line or a socket.
Every player commands a ship on a 13 x 13 sea with 15 turns a day: sail,
trade guns and crew, bury gold on Treasure Island, attack the treasure
ships and other captains, and beware the Flying Dutchman, the Spanish
Armada and a mutinous crew. A lottery, a ship's log and a monthly top-ten
bulletin keep the callers coming back.

The shared world lives in small files in a game directory, kept in their
DOS layouts byte for byte. sabrout lists and removes players. A starter
game directory is installed in /usr/share/sabrewake/starter.")

include(CPack)
