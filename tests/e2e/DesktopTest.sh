#!/usr/bin/env bash
# End-to-end: what the desktop learns of the running window. Its WM_CLASS is the one the desktop entry
# names (StartupWMClass), so docks and task bars group the window under the entry; and it shows the
# installed icon, at every size window managers ask for.
#   DesktopTest.sh <trasobot executable> <desktop entry> <icon SVG>
set -euo pipefail
program=$(realpath "$1")
entry=$(realpath "$2")
icon=$(realpath "$3")
here=$(dirname "$(realpath "$0")")
source "$here/XSession.sh"

StartXServer
cd "$sessionDir"
StartProgram "$program"

wmClass=$(sed -n 's/^StartupWMClass=//p' "$entry")
[ -n "$wmClass" ] || { echo "the desktop entry names no StartupWMClass" >&2; exit 1; }
xprop -id "$WINDOW" -notype WM_CLASS >"$sessionDir/wm_class"
grep -q "= \"[^\"]*\", \"$wmClass\"\$" "$sessionDir/wm_class" ||
    { echo "WM_CLASS is not of class $wmClass: $(cat "$sessionDir/wm_class")" >&2; exit 1; }

# _NET_WM_ICON: width, height, then that many ARGB pixels, for each size in turn.
xprop -id "$WINDOW" -notype 32c _NET_WM_ICON >"$sessionDir/icon"
for size in 16 48 256; do
    rsvg-convert -w "$size" -h "$size" "$icon" -o "$sessionDir/drawn$size.png"
    convert "$sessionDir/drawn$size.png" "RGBA:$sessionDir/drawn$size.rgba"
done
/usr/bin/python3 - "$sessionDir" <<'PY'
import sys
folder = sys.argv[1]
values = [int(v) for v in open(folder + "/icon").read().split("=", 1)[1].replace(",", " ").split()]
shown = {}
while values:
    width, height = values[0], values[1]
    shown[width] = values[2:2 + width * height]
    values = values[2 + width * height:]
failed = False
for size in (16, 48, 256):
    if size not in shown:
        print("the window offers no %d px icon (has %s)" % (size, sorted(shown)))
        failed = True
        continue
    drawn = open("%s/drawn%d.rgba" % (folder, size), "rb").read()
    # Two renderers of the same drawing differ only in how they smooth edges: few pixels differ much.
    different = 0
    for i, argb in enumerate(shown[size]):
        r, g, b, a = drawn[4 * i:4 * i + 4]
        shown_pixel = (argb >> 16 & 255, argb >> 8 & 255, argb & 255, argb >> 24 & 255)
        if max(abs(x - y) for x, y in zip(shown_pixel, (r, g, b, a))) > 64:
            different += 1
    share = different / (size * size)
    print("%d px: %.1f %% of the pixels differ from the installed icon" % (size, 100 * share))
    if share > 0.01:
        failed = True
sys.exit(1 if failed else 0)
PY
ProgramAlive || { echo "the program ended during the test" >&2; exit 1; }
