#!/usr/bin/env bash
# End-to-end: the window while a load from a share that never answers keeps "Načíst" waiting. The path
# field's text is put on the clipboard first; one second into the load another program asks for it and
# must get it long before the server would be given up (5 s); then Esc gives the load up and the error
# box says "Cannot open file ...".
#   ShareStallTest.sh <trasobot executable>
set -euo pipefail
program=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
source "$here/XSession.sh"

# A server on 127.0.0.1 that takes connections and never says a word; stopped by its process id.
silentPid=
StopAll() {
    if [ -n "$silentPid" ]; then
        kill "$silentPid" 2>/dev/null || true
        wait "$silentPid" 2>/dev/null || true
    fi
    StopSession
}
trap StopAll EXIT
python3 -c '
import socket, sys
listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(8)
print(listener.getsockname()[1], flush=True)
held = []
while True:
    held.append(listener.accept()[0])
' >"$sessionDir/port" &
silentPid=$!
for _ in $(seq 100); do
    [ -s "$sessionDir/port" ] && break
    sleep 0.05
done
path="smb://127.0.0.1:$(cat "$sessionDir/port")/soutez/mapa01.txt"

# The share client's configuration: names only from the hosts file, nothing broadcast.
export HOME="$sessionDir/home"
mkdir -p "$HOME/.smb"
printf '[global]\nname resolve order = host\n' >"$HOME/.smb/smb.conf"

StartXServer
StartWindowManager 0
cd "$sessionDir"
StartProgram "$program"

Click 1076 42                                  # the path field
xdotool key --window "$WINDOW" ctrl+a
xdotool type --window "$WINDOW" --delay 10 "$path"
xdotool key --window "$WINDOW" ctrl+a ctrl+c
for _ in $(seq 100); do
    [ "$(timeout 2 xclip -o -selection clipboard 2>/dev/null)" = "$path" ] && break
    sleep 0.05
done
Click 1132 84                                  # "Načíst"
sleep 1
if ! answer=$(timeout 3 xclip -o -selection clipboard) || [ "$answer" != "$path" ]; then
    echo "the window did not answer a clipboard request during the load" >&2
    exit 1
fi
xdotool key --window "$WINDOW" Escape
box=$(timeout 3 xdotool search --sync --onlyvisible --name '^trasobot$' | head -n 1) || true
if [ -z "$box" ]; then
    echo "Esc did not end the load in an error box" >&2
    exit 1
fi
xdotool key Return                             # OK, on the box that has the focus
ProgramAlive || { echo "the program ended" >&2; exit 1; }
echo "answered during the load; Esc gave it up"
