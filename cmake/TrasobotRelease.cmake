# Who the program is to the desktop and the package manager. The version is the project's own
# (project(... VERSION ...)); the rest stands here once, for the program, its desktop files and the package.
set(TRASOBOT_APP_ID "io.github.trasobot.Trasobot")
set(TRASOBOT_RELEASE_DATE "2026-12-22")
set(TRASOBOT_SUMMARY "Control unit of a simulated vehicle that drives across a map of characters")
set(TRASOBOT_HOMEPAGE "https://github.com/trasobot/trasobot" CACHE STRING
    "Where the project is published: the metainfo's home page and the base of its screenshot's address")
set(TRASOBOT_SCREENSHOT_URL "${TRASOBOT_HOMEPAGE}/raw/main/docs/screenshot.png" CACHE STRING
    "Address of the README's screenshot, which software centres show beside the description")
