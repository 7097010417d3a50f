"""Reads the running program through the accessibility bus as a screen reader does, and drives it there.

    AccessibilityTest.py <program's process id> <map file>

Finds the window by its caption, every control by the name a screen reader says, loads the map and
locates the start through the controls' own actions, then reads the map back from the grid's table.
Exits 1 naming each check that failed.
"""
import subprocess
import sys

import pyatspi

from atspi_checks import check, descendants, failures, wait_for

CAPTION = "Řídící jednotka trasobotu"
MAP = ["XXXXXXXXXXXX",
       "X..........X",
       "XS.........C",
       "X..........X",
       "XXXXXXXXXXXX"]

# The cells a screen reader was told had the focus, as (row, column), in the order it was told.
announced = []
# What the status label said each time the program told of a new description of it.
status_news = []


def named(window, role, name):
    return [node for node in descendants(window) if node.getRole() == role and node.name == name]


def reading(label):
    """What a label shows: its name, or its description where a name of its own says what it is."""
    return label.description or label.name


def enabled(node):
    return node.getState().contains(pyatspi.STATE_ENABLED)


def press(button):
    """Moves the focus to the button, as a screen reader user does before pressing it, presses it through
    its own action and waits until the click has run: the button stays down until then, and a second
    press while it is down would make no second click."""
    button.queryComponent().grabFocus()
    wait_for(lambda: button.getState().contains(pyatspi.STATE_FOCUSED), "the focus on " + button.name)
    action = button.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    action.doAction(names.index("Press") if "Press" in names else 0)
    wait_for(lambda: not button.getState().contains(pyatspi.STATE_PRESSED), "the click")


def listen_for_focused_cells(table):
    """Records every cell of the table that the program says has gained the focus."""
    def on_focus(event):
        if event.detail1 != 1 or event.source is None or event.source.getRole() != pyatspi.ROLE_TABLE_CELL:
            return
        index = event.source.getIndexInParent()
        announced.append((table.getRowAtIndex(index), table.getColumnAtIndex(index)))
    pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")


def listen_for_status(status):
    """Records the status label's description each time the program says it changed."""
    def on_description(event):
        if event.source is not None and event.source.name == status.name:
            status_news.append(event.source.description)
    pyatspi.Registry.registerEventListener(on_description, "object:property-change:accessible-description")


def relation_targets(node, kind):
    """The names of the objects that node has the relation kind to."""
    return [relation.getTarget(i).name for relation in node.getRelationSet()
            if relation.getRelationType() == kind for i in range(relation.getNTargets())]


def application(pid):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def main():
    pid = int(sys.argv[1])
    map_path = sys.argv[2]

    app = wait_for(lambda: application(pid), "the program on the accessibility bus")
    if not check(app is not None, "the program is on the accessibility bus"):
        return
    window = wait_for(lambda: next((w for w in app if w.name == CAPTION), None), "the main window")
    if not check(window is not None, "a top-level window is named by its caption"):
        return
    check(window.getRole() == pyatspi.ROLE_FRAME, "the main window is a frame (role: %s)" % window.getRoleName())

    buttons = {}
    for caption in ["Procházet...", "Načíst", "Najít trasu", "Změnit", "Krok"]:
        found = named(window, pyatspi.ROLE_PUSH_BUTTON, caption)
        if check(len(found) == 1, "one button named \"%s\"" % caption):
            buttons[caption] = found[0]
    path_fields = named(window, pyatspi.ROLE_TEXT, "Mapa:")
    check(len(path_fields) == 1, "the path field is named \"Mapa:\"")
    spin_edits = named(window, pyatspi.ROLE_SPIN_BUTTON, "Rozměr políčka")
    check(len(spin_edits) == 1, "the spin edit is named \"Rozměr políčka\"")
    # The start's x and y: named as the position, beside the caption "Pozice:" that shows.
    positions = [node for node in descendants(window) if node.name.startswith("Pozice") and node.name != "Pozice:"]
    check(len(positions) >= 1, "the position labels are named as the position (\"Pozice...\": %r)"
          % [node.name for node in positions])
    statuses = [node for node in descendants(window)
                if node.getRole() == pyatspi.ROLE_STATUS_BAR or node.name == "Stav"]
    check(len(statuses) == 1, "the status label is named as the status")
    tables = [node for node in descendants(window) if node.getRole() == pyatspi.ROLE_TABLE]
    check(len(tables) == 1, "the map grid is a table")
    # A number alone says nothing: each position label is labelled by the caption before it.
    for node in positions:
        targets = relation_targets(node, pyatspi.RELATION_LABELLED_BY)
        check(targets == ["Pozice:"], "\"%s\" is labelled by \"Pozice:\" (by %r)" % (node.name, targets))
    headings = named(window, pyatspi.ROLE_LABEL, "Pozice:")
    if check(len(headings) == 1, "one label \"Pozice:\""):
        targets = sorted(relation_targets(headings[0], pyatspi.RELATION_LABEL_FOR))
        check(targets == ["Pozice x", "Pozice y"], "\"Pozice:\" is the label for the position (for %r)" % targets)
    if statuses:
        listen_for_status(statuses[0])

    # Load the worked example and locate its start through the controls, as a screen reader user does.
    editable = [node for node in descendants(window) if node.getRole() == pyatspi.ROLE_TEXT
                and node.getState().contains(pyatspi.STATE_EDITABLE)
                and not node.getState().contains(pyatspi.STATE_MULTI_LINE)]
    if not check(len(editable) == 1, "one single-line editable text: the path field") \
            or "Načíst" not in buttons or "Najít trasu" not in buttons:
        return
    path_field = editable[0]
    check(path_field.queryText().getText(0, -1).endswith("mapa01.txt"), "the path field shows the default path")
    path_field.queryEditableText().setTextContents(map_path)
    check(wait_for(lambda: path_field.queryText().getText(0, -1) == map_path, "the typed path") is not None,
          "the path field takes the map's path")
    check(not enabled(buttons["Najít trasu"]), "\"Najít trasu\" is disabled before a load")
    press(buttons["Načíst"])
    check(wait_for(lambda: enabled(buttons["Najít trasu"]), "the load") is not None,
          "\"Načíst\" loads the map: \"Najít trasu\" becomes enabled")

    if tables:
        table = tables[0].queryTable()
        check(wait_for(lambda: table.nRows == len(MAP) and table.nColumns == len(MAP[0]), "the map's size")
              is not None, "the table has the map's %d rows and %d columns (has %d x %d)"
              % (len(MAP), len(MAP[0]), table.nRows, table.nColumns))
        for row, col in [(0, 0), (2, 1), (2, 2), (2, 11), (4, 11)]:
            cell = table.getAccessibleAt(row, col)
            text = cell.name if cell is not None else None
            check(text == MAP[row][col], "cell at row %d, column %d reads \"%s\" (reads %r)"
                  % (row, col, MAP[row][col], text))

    if tables:
        listen_for_focused_cells(tables[0].queryTable())
    press(buttons["Najít trasu"])
    # The start is the "S" in column 1 of row 2 of five: x 2, y 3 in map coordinates.
    labels = lambda: [reading(node) for node in descendants(window) if node.getRole() == pyatspi.ROLE_LABEL]
    check(wait_for(lambda: "2" in labels() and "3" in labels(), "the start's position") is not None,
          "the position labels read the start, x 2 and y 3 (labels: %r)" % labels())
    if positions:
        said = " ".join(node.name + " " + node.description for node in positions)
        check("2" in said and "3" in said, "the position, as named, reads x 2 and y 3 (reads %r)" % said)
    if "Krok" not in buttons:
        return
    # Four moves of the worked example reach the goal, marking three cells of row 1 on the way.
    for _ in range(4):
        press(buttons["Krok"])
    at_goal = lambda: [node for node in descendants(window) if reading(node) == "Trasobot je v cíli!"]
    check(wait_for(at_goal, "the goal") is not None, "a label reads \"Trasobot je v cíli!\" after four moves")
    if statuses:
        check(reading(statuses[0]) == "Trasobot je v cíli!",
              "the status says the trasobot is at the goal (reads %r)" % reading(statuses[0]))
        # Every new status is told as it comes, under the status label's fixed name.
        wait_for(lambda: status_news and status_news[-1] == "Trasobot je v cíli!", "the news of the goal")
        check(status_news[-1:] == ["Trasobot je v cíli!"] and "Trasobot je na trase." in status_news,
              "each new status is announced (told %r)" % status_news)
        check(statuses[0].name == "Stav", "the status keeps its name \"Stav\" (named %r)" % statuses[0].name)
    if tables:
        table = tables[0].queryTable()
        for row, col in [(1, 2), (1, 4), (1, 7)]:
            cell = table.getAccessibleAt(row, col)
            text = cell.name if cell is not None else None
            check(text == "A", "cell at row %d, column %d reads the track's \"A\" (reads %r)" % (row, col, text))
        # The vehicle's cell is the one announced: the start, then each cell it moved to.
        track = [(2, 1), (1, 2), (1, 4), (1, 7), (2, 11)]
        wait_for(lambda: len(announced) >= len(track), "the announcements of the vehicle's cells")
        check(announced == track, "the vehicle's cells are announced as it moves: %r (announced %r)"
              % (track, announced))
    check_route_caption(window, buttons)


def check_route_caption(window, buttons):
    """The caption of a route drawn over the map is the table's description, announced when it changes.
    (The keys go through the X server: the bus offers no way to press a window's shortcut.)"""
    tables = [node for node in descendants(window) if node.getRole() == pyatspi.ROLE_TABLE]
    if not tables or "Najít trasu" not in buttons:
        return
    grid = tables[0]
    described = []
    def on_description(event):
        if event.source is not None and event.source.getRole() == pyatspi.ROLE_TABLE:
            described.append(event.source.description)
    pyatspi.Registry.registerEventListener(on_description, "object:property-change:accessible-description")
    press(buttons["Najít trasu"])
    grid.queryComponent().grabFocus()
    wait_for(lambda: grid.getState().contains(pyatspi.STATE_FOCUSED), "the focus on the map")
    subprocess.run(["xdotool", "key", "ctrl+t"], check=False)
    caption = wait_for(lambda: grid.description if grid.description.startswith("Nejkratší trasa") else None,
                       "the route's caption")
    check(caption is not None, "Ctrl+T in the map draws the shortest route; its caption is the map's description (%r)"
          % grid.description)
    check(wait_for(lambda: caption in described, "the description's announcement") is not None,
          "the caption's change is announced (heard %r)" % described)


main()
if failures:
    print("%d check(s) failed" % len(failures))
    sys.exit(1)
print("every check passed")
