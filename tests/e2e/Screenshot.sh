#!/usr/bin/env bash
# Takes the picture of the window for the README in a private X server: a map driven part of the way,
# the drive's line, and the shortest route from where the vehicle stands.
#   Screenshot.sh <trasobot executable> <out.png>
set -euo pipefail
program=$(realpath "$1")
out=$(realpath -m "$2")
here=$(dirname "$(realpath "$0")")
source "$here/XSession.sh"

# A folder of maps as an operator keeps them, named in the path field as typed there.
work="$sessionDir/work"
mkdir -p "$work/mapy"
cp "$here/ScreenshotMap.txt" "$work/mapy/mapa01.txt"

StartXServer
cd "$work"
StartProgram "$program"
Click 1076 42
xdotool key --window "$WINDOW" ctrl+a
xdotool type --window "$WINDOW" --delay 10 "mapy/mapa01.txt"
Click 1132 84
Click 1132 228
# This map's drive reaches the goal in 26 moves: stop half-way.
for _ in $(seq 13); do
    Click 1053 348
done
# The shortest route from here, through the map's context menu's shortcut.
xdotool key --window "$WINDOW" ctrl+t
# Off the buttons, so that none is drawn hovered; then time for the plan to be drawn.
xdotool mousemove --window "$WINDOW" 1200 600
sleep 2
import -window "$WINDOW" "$out"
echo "wrote $out"
