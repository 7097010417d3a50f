#!/usr/bin/env bash
# Takes the picture of the window for the README: a map driven to its goal in a private X server.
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
# This map's drive reaches the goal in 26 moves.
for _ in $(seq 26); do
    Click 1053 348
done
for _ in $(seq 200); do
    [ -s "$work/vystup.txt" ] && break
    sleep 0.05
done
[ -s "$work/vystup.txt" ] || { echo "the drive did not reach the goal" >&2; exit 1; }
# Off the buttons, so that none is drawn hovered.
xdotool mousemove --window "$WINDOW" 1200 600
sleep 0.5
import -window "$WINDOW" "$out"
echo "wrote $out"
