#!/usr/bin/env bash
# End-to-end: where the window opens on screens of common sizes, with and without a panel, with and
# without a window manager. Where the design's place and size fit the free area, the window keeps them;
# otherwise it is moved and shrunk into it. What is checked is the top left of the window with its frame
# (the window's own without a window manager) and the size inside the frame.
#   GeometryTest.sh <trasobot executable> [folder for screenshots]
set -euo pipefail
program=$(realpath "$1")
shots=${2:+$(realpath -m "$2")}
here=$(dirname "$(realpath "$0")")

# screen | free area: "-" the whole screen, "x y w h" as a panel leaves it, "wm N" openbox keeping N
# pixels at the bottom | expected: frame's left and top, width and height inside the frame
cases=(
    "1920x1200|-|189 168 1271 969"
    "1920x1200|0 0 1920 1160|189 164 1271 969"
    "1920x1080|-|189 84 1271 969"
    "1920x1080|0 0 1920 1032|189 36 1271 969"
    "1366x768|-|87 0 1271 741"
    "1366x768|0 32 1366 736|87 32 1271 709"
)
if command -v openbox >/dev/null; then
    cases+=(
        "1920x1200|wm 0|189 168 1271 969"
        "1920x1080|wm 40|189 44 1271 969"
        "1366x768|wm 32|87 0 1271 709"
    )
else
    echo "openbox is not installed: the cases with a window manager are left out"
fi

failed=0
for case in "${cases[@]}"; do
    IFS='|' read -r screen area expected <<<"$case"
    # Each case in a session of its own, so that the next starts from a fresh X server.
    if ! seen=$(bash -c '
        set -euo pipefail
        source "$1/XSession.sh"
        StartXServer "$2"
        case "$3" in
            -) ;;
            wm\ *) StartWindowManager "${3#wm }" ;;
            *) SetWorkArea $3 ;;
        esac
        cd "$sessionDir"
        StartProgram "$4"
        sleep 0.5
        eval "$(xdotool getwindowgeometry --shell "$WINDOW")"
        # The frame the window manager drew: left, right, top, bottom.
        extents=$(xprop -id "$WINDOW" _NET_FRAME_EXTENTS | grep -o "[0-9, ]*$" || true)
        IFS=", " read -r frameLeft _ frameTop _ <<<"${extents:-0, 0, 0, 0}"
        if [ -n "$5" ]; then
            mkdir -p "$5"
            import -window root "$5/screen-$2-${3// /_}.png"
        fi
        echo "$((X - frameLeft)) $((Y - frameTop)) $WIDTH $HEIGHT"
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
