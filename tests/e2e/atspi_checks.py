"""What the end-to-end scripts that read the program through the accessibility bus share: checks that
are counted, waiting for the program to catch up, and a walk over its objects."""
import time

import pyatspi
from gi.repository import GLib

failures = []


def check(condition, what):
    print(("ok    " if condition else "FAIL  ") + what)
    if not condition:
        failures.append(what)
    return condition


def wait_for(probe, what, attempts=200):
    """The first true value of probe(), asked again while the program catches up; None after all attempts."""
    for _ in range(attempts):
        # Events from the program arrive through the main loop; hand them to their listeners first.
        while GLib.MainContext.default().iteration(False):
            pass
        pyatspi.clearCache()
        try:
            value = probe()
        except Exception:  # the object may be gone or not yet there; ask again
            value = None
        if value:
            return value
        time.sleep(0.05)
    print("gave up waiting for " + what)
    return None


def descendants(node):
    """Every object below node, except the cells of tables: a map can have a million of them."""
    for child in node:
        if child is None:
            continue
        yield child
        if child.getRole() != pyatspi.ROLE_TABLE:
            yield from descendants(child)
