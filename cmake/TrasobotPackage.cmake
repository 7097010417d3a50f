# The Debian package: `cpack -G DEB` in the build folder packs what `cmake --install` installs under /usr.
set(CPACK_PACKAGE_NAME "trasobot")
set(CPACK_PACKAGE_VENDOR "The Trasobot developers")
set(CPACK_PACKAGE_CONTACT "The Trasobot developers <trasobot@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${TRASOBOT_SUMMARY}")
set(CPACK_PACKAGE_DESCRIPTION
    "A single-window desktop program with a Czech interface. It loads a map of characters from a text file, "
    "also from a Windows share, locates the start and drives a simulated vehicle with inertia one move per "
    "click, marking its track and writing the drive log when the vehicle reaches the goal. trasobot-cli "
    "does the same drive, checks a drive log and plans the fewest-move route on the command line.")
set(CPACK_PACKAGE_HOMEPAGE_URL "${TRASOBOT_HOMEPAGE}")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR "DEB")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "education")
# The libraries the program links name the packages it depends on.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The share client is loaded only when a map is opened from a share, so shlibdeps cannot see it; local
# maps work without it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libsmbclient")

include(CPack)
