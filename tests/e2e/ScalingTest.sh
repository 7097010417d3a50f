#!/usr/bin/env bash
# End-to-end: the window on scaled and small screens, read through the accessibility bus as a screen
# reader finds its controls. At a logical screen down to 960 x 540 every control lies on the free area,
# keeps its place relative to the others and can be clicked; the map's area gives up the room. Where the
# designed window fits, nothing moves. Each case in a session of its own: buses, X server, window manager.
#   ScalingTest.sh <trasobot executable>
set -euo pipefail
program=$(realpath "$1")
here=$(dirname "$(realpath "$0")")

# screen | Qt's scale factor | free area: "-" the whole screen, "x y w h" as a panel leaves it, "wm N"
# openbox keeping N pixels at the bottom | what the map's area does: "design" or "shrunk"
cases=(
    "1920x1080|2|-|shrunk"
    "1920x1080|2|0 0 1920 1032|shrunk"
    "1366x768|1.25|-|shrunk"
    "1366x768|1.25|0 32 1366 736|shrunk"
    "1024x768|1|-|shrunk"
)
if command -v openbox >/dev/null; then
    cases+=(
        "1920x1200|1|wm 0|design"
        "1920x1080|2|wm 40|shrunk"
        "1366x768|1.25|wm 32|shrunk"
    )
else
    echo "openbox is not installed: the cases with a window manager are left out"
fi

failed=0
for case in "${cases[@]}"; do
    IFS='|' read -r screen scale area expect <<<"$case"
    if output=$(bash -c '
        set -euo pipefail
        source "$1/XSession.sh"
        source "$1/AccessibilityBus.sh"
        trap "StopSession; StopAccessibilityBus" EXIT
        StartAccessibilityBus
        StartXServer "$2"
        case "$4" in
            -) free="0 0 ${2%x*} ${2#*x}" ;;
            wm\ *) StartWindowManager "${4#wm }"; free="0 0 ${2%x*} $((${2#*x} - ${4#wm }))" ;;
            *) SetWorkArea $4; free=$4 ;;
        esac
        cd "$sessionDir"
        StartProgram "$5" "$3"
        /usr/bin/python3 "$1/ScalingTest.py" "$programPid" "$3" "$free" "$6" ||
            { echo "--- program output"; cat "$sessionDir/program.log"; exit 1; }
    ' _ "$here" "$screen" "$scale" "$area" "$program" "$expect" 2>&1); then
        echo "ok   $screen at scale $scale, free area $area"
    else
        echo "$output" | grep -v "^ok " >&2
        echo "FAIL $screen at scale $scale, free area $area" >&2
        failed=1
    fi
done
exit $failed
