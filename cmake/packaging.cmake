# Installation and the Debian package. Included last by the top-level
# CMakeLists.txt, so that every program target already exists.
#
#   cmake --install build --prefix /usr/local     # or: cd build && cpack
#
# Layout below the prefix (Debian's for a game and its sysop tools):
#   games/sabrewake                  the door game, sabrewake(6)
#   sbin/sabrout, sbin/sabrleague,   the sysop's tools, section 8
#   sbin/sabrnode
#   share/man/man6, man8             the man pages, gzipped
#   share/doc/sabrewake/             README.md, sysop.md, copyright, changelog.gz,
#                                    examples/sabrnode.service, sabrewake-synchronet, the
#                                    league's sabrleague.service, .timer and .cron
#   share/sabrewake/starter/         files to copy into a new game directory
#   share/sabrewake/web/             sabrnode's browser page and xterm.js

include(GNUInstallDirs)

# Installing never builds: install and cpack take the build tree as it is,
# so that the package test can run cpack while other tests run the programs.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

set(SABREWAKE_INSTALL_GAMESDIR "games" CACHE STRING
    "Directory below the prefix for the game program")
set(SABREWAKE_INSTALL_STARTERDIR "${CMAKE_INSTALL_DATADIR}/sabrewake/starter")
set(SABREWAKE_INSTALL_WEBDIR "${CMAKE_INSTALL_DATADIR}/sabrewake/web")
set(SABREWAKE_INSTALL_DOCDIR "${CMAKE_INSTALL_DATADIR}/doc/sabrewake")

install(TARGETS sabrewake RUNTIME DESTINATION ${SABREWAKE_INSTALL_GAMESDIR})
install(TARGETS sabrout RUNTIME DESTINATION ${CMAKE_INSTALL_SBINDIR})
install(TARGETS sabrleague RUNTIME DESTINATION ${CMAKE_INSTALL_SBINDIR})
if(TARGET sabrnode)
  install(TARGETS sabrnode RUNTIME DESTINATION ${CMAKE_INSTALL_SBINDIR})
endif()

# sabrnode's default game is the one this layout installs: the path from
# sabrnode's directory to the game (../games/sabrewake), so that it holds
# below any prefix, or the absolute path where a directory was given as one.
if(TARGET sabr_node)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_SBINDIR}" OR IS_ABSOLUTE "${SABREWAKE_INSTALL_GAMESDIR}")
    cmake_path(ABSOLUTE_PATH SABREWAKE_INSTALL_GAMESDIR BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}"
               OUTPUT_VARIABLE sabrewake_node_game)
    string(APPEND sabrewake_node_game "/sabrewake")
  else()
    file(RELATIVE_PATH sabrewake_node_game "/${CMAKE_INSTALL_SBINDIR}" "/${SABREWAKE_INSTALL_GAMESDIR}/sabrewake")
  endif()
  # Its browser page likewise.
  if(IS_ABSOLUTE "${CMAKE_INSTALL_SBINDIR}" OR IS_ABSOLUTE "${SABREWAKE_INSTALL_WEBDIR}")
    cmake_path(ABSOLUTE_PATH SABREWAKE_INSTALL_WEBDIR BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}"
               OUTPUT_VARIABLE sabrewake_node_web)
  else()
    file(RELATIVE_PATH sabrewake_node_web "/${CMAKE_INSTALL_SBINDIR}" "/${SABREWAKE_INSTALL_WEBDIR}")
  endif()
  target_compile_definitions(sabr_node PRIVATE SABREWAKE_INSTALLED_GAME="${sabrewake_node_game}"
                                               SABREWAKE_INSTALLED_WEB="${sabrewake_node_web}")
endif()
if(SABREWAKE_WEB_PAGE)
  install(FILES ${SABREWAKE_WEB_SOURCES} DESTINATION ${SABREWAKE_INSTALL_WEBDIR})
endif()

# Files the package ships gzipped: packed with -9 and without a time stamp,
# as Debian wants them, by the build (target packed_files).
set(sabrewake_packed_files)
function(sabrewake_pack_file source packed destination)
  add_custom_command(OUTPUT ${packed}
    COMMAND gzip -9 -n -c ${source} > ${packed}
    DEPENDS ${source}
    COMMENT "Packing ${packed}"
    VERBATIM)
  install(FILES ${packed} DESTINATION ${destination})
  set(sabrewake_packed_files ${sabrewake_packed_files} ${packed} PARENT_SCOPE)
endfunction()

# Man pages: every docs/man/NAME.N into manN.
file(GLOB sabrewake_man_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/man/*.[1-9])
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/man)
foreach(source IN LISTS sabrewake_man_sources)
  get_filename_component(page ${source} NAME)
  string(REGEX REPLACE "^.*\\.([1-9])$" "\\1" section ${page})
  sabrewake_pack_file(${source} ${CMAKE_BINARY_DIR}/man/${page}.gz ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()

# The changelog, in Debian's format; a native package names it changelog.gz.
# It and LICENSE are read here, so that a change to either configures anew.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${CMAKE_SOURCE_DIR}/cmake/debian/changelog ${CMAKE_SOURCE_DIR}/LICENSE)
file(STRINGS ${CMAKE_SOURCE_DIR}/cmake/debian/changelog sabrewake_changelog_top LIMIT_COUNT 1)
if(NOT sabrewake_changelog_top MATCHES "^sabrewake \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "cmake/debian/changelog must begin with an entry for version ${PROJECT_VERSION}")
endif()
sabrewake_pack_file(${CMAKE_SOURCE_DIR}/cmake/debian/changelog ${CMAKE_BINARY_DIR}/changelog.gz
                    ${SABREWAKE_INSTALL_DOCDIR})
add_custom_target(packed_files ALL DEPENDS ${sabrewake_packed_files})

# The Debian copyright file, in the machine-readable format, made from
# LICENSE: its copyright line, then the licence text below the title and
# that line.
file(READ ${CMAKE_SOURCE_DIR}/LICENSE sabrewake_license)
if(NOT sabrewake_license MATCHES "^MIT License\n\nCopyright \\(c\\) ([^\n]+)\n\n(.*[^\n])\n*$")
  message(FATAL_ERROR "LICENSE: expected \"MIT License\", a copyright line and the licence text")
endif()
set(sabrewake_copyright_holder "${CMAKE_MATCH_1}")
string(REGEX REPLACE "\n\n" "\n.\n" sabrewake_license_text "${CMAKE_MATCH_2}")
string(REGEX REPLACE "\n" "\n " sabrewake_license_text "${sabrewake_license_text}")
file(WRITE ${CMAKE_BINARY_DIR}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: sabrewake

Files: *
Copyright: ${sabrewake_copyright_holder}
License: Expat
 ${sabrewake_license_text}
")
# xterm.js, which sabrnode's page ships, under its own MIT licence: its
# copyright lines, then its text from "Permission" on.
if(SABREWAKE_WEB_PAGE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${SABREWAKE_XTERM_DIR}/LICENSE)
  file(READ ${SABREWAKE_XTERM_DIR}/LICENSE sabrewake_xterm_license)
  if(NOT sabrewake_xterm_license MATCHES "^((Copyright \\(c\\) [^\n]+\n)+)\n(Permission.*[^\n])\n*$")
    message(FATAL_ERROR "${SABREWAKE_XTERM_DIR}/LICENSE: expected copyright lines and the MIT licence text")
  endif()
  set(sabrewake_xterm_holders "${CMAKE_MATCH_1}")
  set(sabrewake_xterm_text "${CMAKE_MATCH_3}")
  string(REGEX REPLACE "Copyright \\(c\\) " "" sabrewake_xterm_holders "${sabrewake_xterm_holders}")
  string(STRIP "${sabrewake_xterm_holders}" sabrewake_xterm_holders)
  string(REGEX REPLACE "\n" "\n " sabrewake_xterm_holders "${sabrewake_xterm_holders}")
  string(REGEX REPLACE "\n\n" "\n.\n" sabrewake_xterm_text "${sabrewake_xterm_text}")
  string(REGEX REPLACE "\n" "\n " sabrewake_xterm_text "${sabrewake_xterm_text}")
  file(APPEND ${CMAKE_BINARY_DIR}/copyright
"
Files: usr/share/sabrewake/web/xterm.js usr/share/sabrewake/web/xterm.css
Copyright: ${sabrewake_xterm_holders}
License: Expat
 ${sabrewake_xterm_text}
")
endif()

install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/docs/sysop.md ${CMAKE_BINARY_DIR}/copyright
        DESTINATION ${SABREWAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_SOURCE_DIR}/docs/examples/sabrnode.service ${CMAKE_SOURCE_DIR}/docs/examples/sabrewake-synchronet
              ${CMAKE_SOURCE_DIR}/docs/examples/sabrleague.service ${CMAKE_SOURCE_DIR}/docs/examples/sabrleague.timer
              ${CMAKE_SOURCE_DIR}/docs/examples/sabrleague.cron
        DESTINATION ${SABREWAKE_INSTALL_DOCDIR}/examples)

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
# The browser page's font, which sabrnode serves from where Debian puts it.
if(SABREWAKE_WEB_PAGE)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
endif()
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
DOS layouts byte for byte. sabrout lists and removes players; sabrleague
ranks the captains of many boards together in a league, its signed
standings carried by binkd. A starter game directory is installed in
/usr/share/sabrewake/starter.")

include(CPack)
