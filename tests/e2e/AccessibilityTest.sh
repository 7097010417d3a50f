#!/usr/bin/env bash
# End-to-end: the built program read and driven through the accessibility bus, as a screen reader does.
# Starts a private session bus, the accessibility bus on it, an X server and the program with Qt's
# accessibility bridge on, then hands over to AccessibilityTest.py. Every server is stopped by its
# process id when the script exits, however it exits.
#   AccessibilityTest.sh <trasobot executable>
set -euo pipefail
program=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
source "$here/XSession.sh"

source "$here/AccessibilityBus.sh"
trap 'StopSession; StopAccessibilityBus' EXIT
StartAccessibilityBus

# The worked example: a ring of walls, the start on the left, the goal in the right-hand wall.
work="$sessionDir/work"
mkdir "$work"
printf 'XXXXXXXXXXXX\r\nX..........X\r\nXS.........C\r\nX..........X\r\nXXXXXXXXXXXX\r\n' >"$work/mapa.txt"

StartXServer
cd "$work"
StartProgram "$program"

/usr/bin/python3 "$here/AccessibilityTest.py" "$programPid" "$work/mapa.txt" || {
    echo "--- program output" >&2
    cat "$sessionDir/program.log" >&2
    exit 1
}
# Each press through the bus was one click: four moves, four log lines.
expected=$(printf '1,1\r\n1,-1\r\n1,0\r\n1,-1\r\n' | od -An -tx1)
[ "$(od -An -tx1 <"$work/vystup.txt" 2>/dev/null)" = "$expected" ] ||
    { echo "vystup.txt is not the worked example's drive log:" >&2; od -c "$work/vystup.txt" >&2 || true; exit 1; }
ProgramAlive || { echo "the program ended during the test" >&2; exit 1; }
