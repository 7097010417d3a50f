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

busDir=$(mktemp -d)
sessionBusPid=
accessibilityBusPid=
StopBuses() {
    # The launcher stops the accessibility bus it started (and with it the registry) when it ends.
    for pid in "$accessibilityBusPid" "$sessionBusPid"; do
        if [ -n "$pid" ]; then
            kill "$pid" 2>/dev/null || true
            wait "$pid" 2>/dev/null || true
        fi
    done
    rm -rf "$busDir"
}
trap 'StopSession; StopBuses' EXIT

# The launcher keeps its socket under the runtime folder (else under the home folder, shared with every
# other session of this user): give it one of its own.
mkdir -m 700 "$busDir/runtime"
export XDG_RUNTIME_DIR="$busDir/runtime"
dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$busDir/address" >"$busDir/session.log" 2>&1 &
sessionBusPid=$!
for _ in $(seq 200); do
    [ -s "$busDir/address" ] && break
    kill -0 "$sessionBusPid" 2>/dev/null ||
        { cat "$busDir/session.log" >&2; echo "the session bus did not start" >&2; exit 1; }
    sleep 0.05
done
[ -s "$busDir/address" ] || { echo "the session bus gave no address" >&2; exit 1; }
DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$busDir/address")
export DBUS_SESSION_BUS_ADDRESS

/usr/libexec/at-spi-bus-launcher --launch-immediately >"$busDir/accessibility.log" 2>&1 &
accessibilityBusPid=$!
for _ in $(seq 200); do
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
        >/dev/null 2>&1 && break
    kill -0 "$accessibilityBusPid" 2>/dev/null ||
        { cat "$busDir/accessibility.log" >&2; echo "the accessibility bus did not start" >&2; exit 1; }
    sleep 0.05
done

# The worked example: a ring of walls, the start on the left, the goal in the right-hand wall.
work="$sessionDir/work"
mkdir "$work"
printf 'XXXXXXXXXXXX\r\nX..........X\r\nXS.........C\r\nX..........X\r\nXXXXXXXXXXXX\r\n' >"$work/mapa.txt"

StartXServer
cd "$work"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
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
