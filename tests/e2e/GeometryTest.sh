#!/usr/bin/env bash
# End-to-end: where the window opens on screens of common sizes, with and without a panel. Where the
# design's place and size fit the free area, the window keeps them; otherwise it is moved and shrunk into
# it. Without a window manager there is no frame, so the window's own geometry is what X reports.
#   GeometryTest.sh <trasobot executable> [folder for screenshots]
set -euo pipefail
program=$(realpath "$1")
shots=${2:+$(realpath -m "$2")}
here=$(dirname "$(realpath "$0")")

# screen | free area x y w h, or "-" for the whole screen | expected window: x y width height
cases=(
    "1920x1200|-|189 168 1271 969"
    "1920x1200|0 0 1920 1160|189 164 1271 969"
    "1920x1080|-|189 84 1271 969"
    "1920x1080|0 0 1920 1032|189 36 1271 969"
    "1366x768|-|87 0 1271 741"
    "1366x768|0 32 1366 736|87 32 1271 709"
)

failed=0
for case in "${cases[@]}"; do
    IFS='|' read -r screen area expected <<<"$case"
    # Each case in a session of its own, so that the next starts from a fresh X server.
    if ! seen=$(bash -c '
        set -euo pipefail
        source "$1/XSession.sh"
        StartXServer "$2"
        [ "$3" = - ] || SetWorkArea $3
        cd "$sessionDir"
        StartProgram "$4"
        sleep 0.3
        eval "$(xdotool getwindowgeometry --shell "$WINDOW")"
        if [ -n "$5" ]; then
            mkdir -p "$5"
            import -window root "$5/screen-$2-${3// /_}.png"
        fi
        echo "$X $Y $WIDTH $HEIGHT"
    ' _ "$here" "$screen" "$area" "$program" "$shots"); then
        echo "FAIL $screen, free area $area: the session did not start" >&2
        failed=1
        continue
    fi
    if [ "$seen" = "$expected" ]; then
        echo "ok   $screen, free area $area: $seen"
    else
        echo "FAIL $screen, free area $area: window at $seen, expected $expected" >&2
        failed=1
    fi
done
exit $failed
