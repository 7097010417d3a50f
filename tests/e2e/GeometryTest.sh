#!/usr/bin/env bash
# End-to-end: where the window opens on screens of common sizes, with and without a panel, with and
# without a window manager. Where the design's place and size fit the free area, the window keeps them;
# otherwise it is moved and shrunk into it, frame and caption bar included. What is checked is the outer
# window as the X server has it: the frame window the window manager put around the program's window
# (the program's window itself without a window manager), its top left and size, the size inside the
# frame, and that the frame, caption bar and all, lies on the free area.
#   GeometryTest.sh <trasobot executable> [folder for screenshots]
set -euo pipefail
program=$(realpath "$1")
shots=${2:+$(realpath -m "$2")}
here=$(dirname "$(realpath "$0")")

# screen, "@" and Qt's scale factor where not 1 | free area: "-" the whole screen, "x y w h" as a panel
# leaves it, "wm N [S]" openbox keeping N pixels at the bottom, its caption in a font of size S | expected: the frame's left and top, the
# width and height inside the frame, all in the screen's pixels
cases=(
    "1920x1200|-|189 168 1271 969"
    "1920x1200|0 0 1920 1160|189 164 1271 969"
    "1920x1080|-|189 84 1271 969"
    "1920x1080|0 0 1920 1032|189 36 1271 969"
    "1366x768|-|87 0 1271 741"
    "1366x768|0 32 1366 736|87 32 1271 709"
    "1024x768|-|0 0 1016 741"
)
if command -v openbox >/dev/null; then
    # The client sizes allow for a frame of 27 pixels in height and 8 in width until the window manager
    # has drawn its own; openbox's is smaller, so the frame fits.
    cases+=(
        "1920x1200|wm 0|189 168 1271 969"
        "1920x1080|wm 40|189 44 1271 969"
        "1366x768|wm 0|87 0 1271 741"
        "1366x768|wm 32|87 0 1271 709"
        "1024x768|wm 0|0 0 1016 741"
        "1024x768|wm 32|0 0 1016 709"
        "1920x1080@2|wm 40|0 0 1904 986"
        "1366x768@1.25|wm 32|0 0 1356 703"
        # A caption bar of 56 pixels, larger than the window allows for at first: fitted again with it.
        "1366x768|wm 32 30|93 0 1271 675"
    )
else
    echo "openbox is not installed: the cases with a window manager are left out"
fi

failed=0
for case in "${cases[@]}"; do
    IFS='|' read -r screenAndScale area expected <<<"$case"
    screen=${screenAndScale%@*}
    scale=1
    [ "$screenAndScale" = "$screen" ] || scale=${screenAndScale#*@}
    # Each case in a session of its own, so that the next starts from a fresh X server.
    if ! seen=$(bash -c '
        set -euo pipefail
        source "$1/XSession.sh"
        StartXServer "$2"
        case "$3" in
            -) ;;
            wm\ *) StartWindowManager ${3#wm } ;;
            *) SetWorkArea $3 ;;
        esac
        cd "$sessionDir"
        StartProgram "$4" "$6"
        sleep 0.5
        # The outer window: the ancestor of the program s window just below the root.
        root=$(xwininfo -root | sed -n "s/.*Window id: \(0x[0-9a-f]*\).*/\1/p")
        outer=$WINDOW
        while :; do
            parent=$(xwininfo -tree -id "$outer" | sed -n "s/.*Parent window id: \(0x[0-9a-f]*\).*/\1/p")
            [ $((parent)) -eq $((root)) ] && break
            outer=$parent
        done
        geometry() { xwininfo -id "$1" | sed -n "s/.*Absolute upper-left [XY]: *//p; s/.*\(Width\|Height\): *//p" | tr "\n" " "; }
        read -r left top width height <<<"$(geometry "$outer")"
        read -r _ _ clientWidth clientHeight <<<"$(geometry "$WINDOW")"
        # The frame the window manager says it drew (left, right, top, bottom) must be the difference.
        extents=$(xprop -id "$WINDOW" _NET_FRAME_EXTENTS | grep -o "[0-9, ]*$" || true)
        IFS=", " read -r frameLeft frameRight frameTop frameBottom <<<"${extents:-0, 0, 0, 0}"
        if [ $((clientWidth + frameLeft + frameRight)) -ne "$width" ] ||
            [ $((clientHeight + frameTop + frameBottom)) -ne "$height" ]; then
            echo "the frame window ${width}x$height is not the client ${clientWidth}x$clientHeight" \
                "with the frame extents $extents" >&2
            exit 1
        fi
        # The free area as the desktop announces it, else the whole screen.
        workArea=$(xprop -root _NET_WORKAREA | grep -o "= .*" | tr -d "=" || true)
        IFS=", " read -r freeLeft freeTop freeWidth freeHeight _ <<<"$workArea"
        if [ -z "${freeWidth:-}" ]; then
            freeLeft=0 freeTop=0 freeWidth=${2%x*} freeHeight=${2#*x}
        fi
        if [ "$top" -lt "$freeTop" ] || [ "$left" -lt "$freeLeft" ] ||
            [ $((left + width)) -gt $((freeLeft + freeWidth)) ] || [ $((top + height)) -gt $((freeTop + freeHeight)) ]; then
            echo "the frame ${width}x$height at $left,$top (caption bar $frameTop pixels high) is not" \
                "on the free area ${freeWidth}x$freeHeight at $freeLeft,$freeTop" >&2
            exit 1
        fi
        if [ -n "$5" ]; then
            mkdir -p "$5"
            import -window root "$5/screen-$2@$6-${3// /_}.png"
        fi
        echo "$left $top $clientWidth $clientHeight"
    ' _ "$here" "$screen" "$area" "$program" "$shots" "$scale"); then
        echo "FAIL $screenAndScale, free area $area: see above" >&2
        failed=1
        continue
    fi
    if [ "$seen" = "$expected" ]; then
        echo "ok   $screenAndScale, free area $area: $seen"
    else
        echo "FAIL $screenAndScale, free area $area: frame at $seen, expected $expected" >&2
        failed=1
    fi
done
exit $failed
