"""Reads the running window through the accessibility bus, as a screen reader finds its controls, and
checks that every one of them is on the free area of the screen and where the design puts it relative to
the others; then clicks some of them with the pointer where the bus says they are.

    ScalingTest.py <program's process id> <scale> <free area: x y width height, in screen pixels> <expect>

expect: "design" where the designed window fits (nothing may move), "shrunk" where the map's area gives
up room. Exits 1 naming each check that failed.
"""
import subprocess
import sys

import pyatspi

from atspi_checks import check, descendants, failures, wait_for

CAPTION = "Řídící jednotka trasobotu"
# (role, name): left, top, width and height within the window, as designed; None for a label's size,
# which follows its caption.
DESIGN = {
    ("table", "Mapa"): (0, 0, 1001, 969),
    ("label", "Mapa:"): (1008, 8, None, None),
    ("text", "Mapa:"): (1000, 32, 153, 21),
    ("push button", "Procházet..."): (1160, 32, 105, 25),
    ("push button", "Načíst"): (1000, 64, 265, 41),
    ("text", "Legenda"): (1000, 112, 265, 97),
    ("push button", "Najít trasu"): (1000, 216, 265, 25),
    ("label", "Rozměr políčka"): (1008, 256, None, None),
    ("spin button", "Rozměr políčka"): (1088, 256, 49, 22),
    ("push button", "Změnit"): (1152, 256, 113, 25),
    ("label", "Pozice:"): (1008, 296, None, None),
    ("label", "Pozice x"): (1048, 296, None, None),
    ("label", "Pozice y"): (1064, 296, None, None),
    ("push button", "Krok"): (1016, 336, 75, 25),
    ("status bar", "Stav"): (1016, 384, None, None),
}
# Clicked with the pointer: each takes the focus when the click reaches it.
CLICKED = [("text", "Mapa:"), ("push button", "Změnit"), ("push button", "Krok")]


def main_window(pid):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.get_process_id() == pid:
            return next((w for w in app if w.name == CAPTION), None)
    return None


def controls(window):
    """The designed controls as the bus shows them: (role, name) -> extents in desktop coordinates."""
    found = {}
    for node in descendants(window):
        key = (node.getRoleName(), node.name)
        if key in DESIGN and node.getState().contains(pyatspi.STATE_SHOWING):
            extents = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            found[key] = (extents.x, extents.y, extents.width, extents.height, node)
    return found


def main():
    pid, scale, expect = int(sys.argv[1]), float(sys.argv[2]), sys.argv[4]
    # The bus speaks in the window's own pixels, which are the screen's divided by the scale.
    free_x, free_y, free_width, free_height = (int(value) / scale for value in sys.argv[3].split())
    window = wait_for(lambda: main_window(pid), "the main window")
    if not check(window is not None, "the main window is on the accessibility bus"):
        return
    found = wait_for(lambda: (lambda c: c if len(c) == len(DESIGN) else None)(controls(window)), "every control")
    found = found or controls(window)
    missing = sorted(name for key, name in ((k, "%s %s" % k) for k in DESIGN) if key not in found)
    check(not missing, "every control is shown (missing: %r)" % missing)
    if ("table", "Mapa") not in found:
        return
    origin_x, origin_y = found[("table", "Mapa")][:2]
    # What the map's area gave up in width: every control right of it moved left by as much.
    shift = found[("table", "Mapa")][2] - DESIGN[("table", "Mapa")][2]
    for key, (x, y, width, height, _) in sorted(found.items()):
        name = "%s \"%s\" at %d,%d size %dx%d" % (key[0], key[1], x, y, width, height)
        check(free_x <= x and free_y <= y and x + width <= free_x + free_width + 0.5
              and y + height <= free_y + free_height + 0.5,
              "%s lies on the free area %g,%g %gx%g" % (name, free_x, free_y, free_width, free_height))
        left, top, design_width, design_height = DESIGN[key]
        moved = shift if left > 0 else 0
        check((x - origin_x, y - origin_y) == (left + moved, top),
              "%s stands at %d,%d in the window (designed %d,%d, moved by %d)"
              % (name, x - origin_x, y - origin_y, left, top, moved))
        if design_width is not None and key != ("table", "Mapa"):
            check((width, height) == (design_width, design_height),
                  "%s keeps its designed size %dx%d" % (name, design_width, design_height))
    table_width, table_height = found[("table", "Mapa")][2:4]
    if expect == "design":
        check((table_width, table_height) == (1001, 969), "the map's area keeps its designed 1001x969 (is %dx%d)"
              % (table_width, table_height))
    else:
        check(table_width < 1001 or table_height < 969, "the map's area gives up the room (is %dx%d)"
              % (table_width, table_height))

    # Reached by the pointer where the bus says they are.
    for key in CLICKED:
        if key not in found:
            continue
        x, y, width, height, node = found[key]
        subprocess.run(["xdotool", "mousemove", str(round((x + width / 2) * scale)),
                        str(round((y + height / 2) * scale)), "click", "1"], check=True)
        focused = wait_for(lambda: node.getState().contains(pyatspi.STATE_FOCUSED), "the focus on " + key[1])
        check(focused is not None, "a click at the middle of %s \"%s\" gives it the focus" % key)


main()
if failures:
    print("%d check(s) failed" % len(failures))
    sys.exit(1)
print("every check passed")
