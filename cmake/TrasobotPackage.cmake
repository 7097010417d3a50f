# The Debian package: `cpack -G DEB` in the build folder packs what `cmake --install` installs under
# /usr, finished as a Debian maintainer finishes a package (cmake/TrasobotDebianTree.cmake).

# What the package ships is built as the distribution builds its own packages.
trasobot_harden(trasobot trasobot-cli)

set(CPACK_PACKAGE_NAME "trasobot")
set(CPACK_PACKAGE_VENDOR "The Trasobot developers")
set(CPACK_PACKAGE_CONTACT "${TRASOBOT_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${TRASOBOT_SUMMARY}")
# One paragraph, its lines short enough for a terminal: the package tools show them as they stand.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
       "A single-window desktop program with a Czech interface. It loads a map of"
       "characters from a text file, also from a Windows share, locates the start and"
       "drives a simulated vehicle with inertia one move per click, marking its track"
       "and writing the drive log when the vehicle reaches the goal. trasobot-cli does"
       "the same drive, checks a drive log and plans the fewest-move route on the"
       "command line.")
set(CPACK_PACKAGE_HOMEPAGE_URL "${TRASOBOT_HOMEPAGE_URL}")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The project packages itself from its own tree, so the package is native: the project's version with
# no Debian revision, and its changelog is changelog.gz.
set(CPACK_DEBIAN_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_DEBIAN_PACKAGE_SECTION "education")
# The libraries the program links name the packages it depends on.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Neither is linked, so shlibdeps cannot see them, and the program works without both: the share
# client is loaded only when a map is opened from a share, and Qt's Czech translations put the browse
# dialog's own buttons and labels into Czech.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libsmbclient, qt6-translations-l10n")

# The copyright file in the machine-readable form, its licence text taken from LICENSE.
file(READ "${PROJECT_SOURCE_DIR}/LICENSE" licence)
if(NOT licence MATCHES "^MIT License\n\nCopyright \\(c\\) ([^\n]+)\n\n(.+[^\n])\n*$")
  message(FATAL_ERROR "LICENSE is no longer the MIT licence with one copyright line: update ${CMAKE_CURRENT_LIST_FILE}")
endif()
set(TRASOBOT_COPYRIGHT_HOLDERS "${CMAKE_MATCH_1}")
string(REGEX REPLACE "\n\n" "\n.\n" TRASOBOT_LICENSE_BODY "${CMAKE_MATCH_2}")
string(REPLACE "\n" "\n " TRASOBOT_LICENSE_BODY " ${TRASOBOT_LICENSE_BODY}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/copyright.in copyright @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_PACKAGE_NAME})

# The changelog is the package's own, signed on the release date.
execute_process(COMMAND env LC_ALL=C date -u -R -d "${TRASOBOT_RELEASE_DATE} 12:00 UTC"
                OUTPUT_VARIABLE TRASOBOT_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in debian/changelog @ONLY)

set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/TrasobotDebianTree.cmake")
set(CPACK_TRASOBOT_CHANGELOG "${CMAKE_CURRENT_BINARY_DIR}/debian/changelog")
set(CPACK_TRASOBOT_OBJCOPY "${CMAKE_OBJCOPY}")

include(CPack)
