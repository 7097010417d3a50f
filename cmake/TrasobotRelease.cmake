# Who the program is to the desktop and the package manager. The version is the project's own
# (project(... VERSION ...)); the rest stands here once, for the program, its desktop files and the package.
set(TRASOBOT_APP_ID "io.github.trasobot.Trasobot")
set(TRASOBOT_RELEASE_DATE "2026-12-22")
set(TRASOBOT_SUMMARY "Control unit of a simulated vehicle that drives across a map of characters")
# The project has no public home page or mailbox yet. Whoever publishes it sets these; until then the
# metainfo and the package name no address, and the package's contact (which Debian requires) uses the
# reserved domain that is guaranteed never to exist instead of a placeholder that merely seems to.
set(TRASOBOT_HOMEPAGE_URL "" CACHE STRING
    "Where the project is published: the metainfo's home page and the base of its screenshot's address")
set(TRASOBOT_CONTACT "The Trasobot developers <trasobot@trasobot.invalid>" CACHE STRING
    "Who answers for the Debian package: its Maintainer field and the changelog's signature")
set(TRASOBOT_SCREENSHOT_URL "${TRASOBOT_HOMEPAGE_URL}/raw/main/docs/screenshot.png")
