"""The tray's windows as a screen reader sees them, over AT-SPI.

Run by the system Python (python3-pyatspi) from tests/e2e/accessibility.sh,
with the program's process id in LF_ATSPI_PID:

    atspi_window.py dump                  every object: role, name, states, extents
    atspi_window.py names PAGE            every showing, focusable control of the
                                          main window has a name, and no two the same
    atspi_window.py focus ROLE NAME [TEXT]  waits until ROLE named NAME (holding
                                          TEXT) has the focus, prints its text
    atspi_window.py point ROLE NAME       the centre of a showing ROLE named NAME
    atspi_window.py row TEXT...           waits for a showing tree row whose name
                                          holds every TEXT
    atspi_window.py events FILE           writes the program's focus and show
                                          events to FILE until ended, one a line:
                                          type, detail, role, name and, for a
                                          popup menu, its entries, tab-separated

NAME and TEXT match the object's name exactly and in part. A wait gives up
after LF_ATSPI_WAIT seconds (10) and says what it found instead.
"""

import os
import sys
import time

import pyatspi

MAIN_TITLE = "Lumenforge Connect"
WAIT = float(os.environ.get("LF_ATSPI_WAIT", "10"))


def fail(message):
    # The caller prints the whole tree (the dump command) with its own message.
    print(f"atspi: {message}", file=sys.stderr)
    sys.exit(1)


def application():
    pid = int(os.environ["LF_ATSPI_PID"])
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        try:
            if app is not None and app.get_process_id() == pid:
                app.clearCache()
                return app
        except Exception:  # an application that just went away
            continue
    return None


def children(obj):
    try:
        count = obj.childCount
    except Exception:
        return
    for i in range(count):
        try:
            child = obj.getChildAtIndex(i)
        except Exception:
            continue
        if child is not None:
            yield child


def walk(obj, depth=0):
    yield obj, depth
    for child in children(obj):
        yield from walk(child, depth + 1)


def states(obj):
    try:
        return set(obj.getState().getStates())
    except Exception:
        return set()


def state_names(obj):
    return sorted(pyatspi.stateToString(s) for s in states(obj))


def role(obj):
    try:
        return obj.getRoleName()
    except Exception:
        return "?"


def name(obj):
    try:
        return obj.name or ""
    except Exception:
        return ""


def extents(obj):
    try:
        e = obj.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return e.x, e.y, e.width, e.height
    except Exception:
        return None


def describe(obj):
    try:
        description = obj.description or ""
    except Exception:
        description = ""
    text = f"{role(obj)} {name(obj)!r}"
    if description:
        text += f" ({description!r})"
    return f"{text} [{' '.join(state_names(obj))}] {extents(obj)}"


def dump_text():
    app = application()
    if app is None:
        return "  (no application with that process id on the accessibility bus)"
    return "\n".join("  " * (depth + 1) + describe(obj) for obj, depth in walk(app))


def text(obj):
    try:
        return obj.queryText().getText(0, -1)
    except Exception:
        return ""


def showing(obj):
    return pyatspi.STATE_SHOWING in states(obj)


def walk_showing(obj):
    """The showing objects below obj. Showing means shown with every
    ancestor shown; Qt's item views say so of their cells by the cell alone,
    also in a hidden view, so a hidden object's children are left out."""
    for child in children(obj):
        if showing(child):
            yield child
            yield from walk_showing(child)


def main_window(app):
    for child in children(app):
        if name(child) == MAIN_TITLE and showing(child):
            return child
    return None


def wait_for(what, find):
    """Polls find() with a fresh view of the program until it gives a value."""
    end = time.monotonic() + WAIT
    while True:
        app = application()
        found = find(app) if app is not None else None
        if found is not None:
            return found
        if time.monotonic() >= end:
            fail(f"gave up waiting for {what}")
        time.sleep(0.1)


def check_names(page):
    window = wait_for("the main window", main_window)
    controls = [obj for obj in walk_showing(window) if pyatspi.STATE_FOCUSABLE in states(obj)]
    faults = []
    seen = {}
    for obj in controls:
        label = name(obj).strip()
        if not label:
            faults.append(f"no name: {describe(obj)}")
        elif label in seen:
            faults.append(f"the same name twice: {describe(seen[label])} and {describe(obj)}")
        else:
            seen[label] = obj
    print(f"{page}: {len(controls)} focusable controls", file=sys.stderr)
    for obj in controls:
        print(f"  {role(obj)} {name(obj)!r}", file=sys.stderr)
    if not controls:
        fail(f"{page}: no focusable control is showing")
    if faults:
        fail(f"{page}:\n  " + "\n  ".join(faults))


def find_showing(app, want_role, match):
    for obj in walk_showing(app):
        if role(obj) == want_role and match(name(obj)):
            return obj
    return None


ITEM_ROLES = ("table cell", "tree item", "list item")


def focused(app):
    """What has the keyboard: the innermost focusable object that says it is
    focused. Qt calls a view's current cell focused also when the view does
    not have the keyboard, so a cell counts only in a focused view; and it
    calls a text view's viewport focused along with the view, which the
    viewport being no focusable object of its own leaves out."""
    found = None

    def visit(obj, in_focused_view):
        nonlocal found
        for child in children(obj):
            st = states(child)
            if pyatspi.STATE_SHOWING not in st:
                continue
            mine = pyatspi.STATE_FOCUSED in st and pyatspi.STATE_FOCUSABLE in st
            if mine and (in_focused_view or role(child) not in ITEM_ROLES):
                found = child
            visit(child, mine)

    visit(app, False)
    return found


def wait_focus(want_role, want_name, want_text=None):
    def find(app):
        obj = focused(app)
        if obj is None or role(obj) != want_role or name(obj) != want_name:
            return None
        if want_text is not None and text(obj) != want_text:
            return None
        return obj

    def last_focused():
        app = application()
        obj = focused(app) if app is not None else None
        return describe(obj) if obj is not None else "nothing"

    end = time.monotonic() + WAIT
    while True:
        app = application()
        obj = find(app) if app is not None else None
        if obj is not None:
            return obj
        if time.monotonic() >= end:
            holding = "" if want_text is None else f" holding {want_text!r}"
            fail(f"the focus is on {last_focused()}, not on {want_role} {want_name!r}{holding}")
        time.sleep(0.1)


def record_events(path):
    """Popup menus are not among the application's children (Qt leaves
    them out): a screen reader learns of them from events, and so does this."""
    pid = int(os.environ["LF_ATSPI_PID"])
    out = open(path, "a", encoding="utf-8", buffering=1)

    def heard(event):
        try:
            source = event.source
            if source is None or source.get_process_id() != pid:
                return
            fields = [event.type, str(event.detail1), role(source), name(source)]
            if role(source) == "popup menu":
                fields.append(" | ".join(name(item) for item in children(source)))
            out.write("\t".join(fields) + "\n")
        except Exception as error:  # an object gone before it was read
            out.write(f"(unreadable event: {error})\n")

    for kind in ("object:state-changed:showing", "object:state-changed:focused"):
        pyatspi.Registry.registerEventListener(heard, kind)
    out.write("listening\n")
    pyatspi.Registry.start()


def main(argv):
    if not argv:
        print(__doc__, file=sys.stderr)
        return 2
    command, args = argv[0], argv[1:]
    if command == "dump":
        print(dump_text())
    elif command == "names" and len(args) == 1:
        check_names(args[0])
    elif command == "focus" and len(args) in (2, 3):
        print(text(wait_focus(*args)))
    elif command == "point" and len(args) == 2:
        obj = wait_for(f"a showing {args[0]} {args[1]!r}",
                       lambda app: find_showing(app, args[0], lambda n: n == args[1]))
        x, y, width, height = extents(obj)
        print(x + width // 2, y + height // 2)
    elif command == "row" and args:
        obj = wait_for(f"a robot row saying {' and '.join(args)}",
                       lambda app: find_showing(app, "table cell",
                                                lambda n: all(t in n for t in args)))
        print(name(obj))
    elif command == "events" and len(args) == 1:
        record_events(args[0])
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
