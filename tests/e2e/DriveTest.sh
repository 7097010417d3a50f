#!/usr/bin/env bash
# End-to-end: the built program in a real X server, driven as a user drives it. Types the map's path,
# loads it, locates the start, steps four times to the goal (a click, then Enter three times), and
# checks the drive log it wrote.
#   DriveTest.sh <trasobot executable>
set -euo pipefail
program=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
source "$here/XSession.sh"

# The worked example: a ring of walls, the start on the left, the goal in the right-hand wall.
work="$sessionDir/work"
mkdir "$work"
printf 'XXXXXXXXXXXX\r\nX..........X\r\nXS.........C\r\nX..........X\r\nXXXXXXXXXXXX\r\n' >"$work/mapa.txt"

StartXServer
cd "$work"
StartProgram "$program"

# Centres of the controls, within the window.
Click 1076 42                                  # the path field
xdotool key --window "$WINDOW" ctrl+a
xdotool type --window "$WINDOW" --delay 10 "$work/mapa.txt"
Click 1132 84                                  # "Načíst"
Click 1132 228                                 # "Najít trasu"
Click 1053 348                                 # "Krok", which takes the focus
# Three quick presses of Enter on the focused button are three more moves.
xdotool key --window "$WINDOW" --delay 20 Return Return Return

expected=$(printf '1,1\r\n1,-1\r\n1,0\r\n1,-1\r\n' | od -An -tx1)
for _ in $(seq 200); do
    [ -s "$work/vystup.txt" ] && [ "$(od -An -tx1 <"$work/vystup.txt")" = "$expected" ] && break
    sleep 0.05
done
if [ "$(od -An -tx1 <"$work/vystup.txt" 2>/dev/null)" != "$expected" ]; then
    echo "vystup.txt is not the drive log of the worked example:" >&2
    od -c "$work/vystup.txt" >&2 || echo "(no file)" >&2
    exit 1
fi
ProgramAlive || { echo "the program ended during the drive" >&2; exit 1; }
echo "drive log written as expected"
