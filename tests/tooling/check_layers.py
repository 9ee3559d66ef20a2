#!/usr/bin/env python3
"""The layers of the code, as its includes show them.

Every folder has a rank; a file may include headers of its own folder and of
folders ranked below it, never of one above or beside it. The bottom folder
includes no other folder's header, and the Qt Core layers (base/, process/,
store/) include no Qt Gui or Widgets header. Prints the graph of folders with
the number of includes along each arrow, then every include that breaks it.
"""
import os
import re
import sys

# folder -> (rank, whether it may use Qt Gui and Widgets)
LAYERS = {
    "base": (0, False),
    "process": (1, False),
    "store": (1, False),
    "resources": (1, True),
    "widgets": (2, True),
    "connect": (3, True),
    "app": (4, True),
    "screenshot": (4, True),
    "tools/robot-sim": (4, False),
    "tools/flow-exerciser": (5, True),
}
# A folder may include a folder of the same rank only when listed here.
SIDEWAYS = set()

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)


def qt_gui_headers():
    """Header names of Qt's Gui and Widgets modules, from the installed Qt."""
    names = set()
    for base in ("/usr/include/x86_64-linux-gnu/qt6", "/usr/include/qt6"):
        for module in ("QtGui", "QtWidgets"):
            folder = os.path.join(base, module)
            if os.path.isdir(folder):
                names.update(n for n in os.listdir(folder) if not n.endswith(".h") or n.startswith("q"))
                names.add(module)
    return names


def main(root):
    owner = {}
    sources = []
    for folder in LAYERS:
        for dirpath, _, files in os.walk(os.path.join(root, folder)):
            for name in files:
                if name.endswith((".h", ".h.in")):
                    owner.setdefault(name[:-3] if name.endswith(".in") else name, folder)
                if name.endswith((".h", ".cpp")):
                    sources.append((folder, os.path.join(dirpath, name)))
    if not sources:
        print(f"FAIL: no sources under {root}")
        return 1
    gui = qt_gui_headers()
    if not gui:
        print("FAIL: Qt's Gui and Widgets headers not found")
        return 1

    edges = {}
    faults = []
    for folder, path in sources:
        rank, may_use_gui = LAYERS[folder]
        with open(path, encoding="utf-8") as f:
            text = f.read()
        for quote, header in INCLUDE.findall(text):
            rel = os.path.relpath(path, root)
            name = os.path.basename(header)
            if quote == "<":
                module = header.split("/")[0]
                if not may_use_gui and (module in ("QtGui", "QtWidgets") or name in gui):
                    faults.append(f"{rel}: includes <{header}>, a Qt Gui or Widgets header")
                continue
            target = owner.get(name)
            if target is None or target == folder:
                continue
            edges[(folder, target)] = edges.get((folder, target), 0) + 1
            target_rank = LAYERS[target][0]
            if target_rank > rank or (target_rank == rank and (folder, target) not in SIDEWAYS):
                faults.append(f'{rel}: includes "{header}" of {target}/, which is not below {folder}/')

    for (a, b), count in sorted(edges.items(), key=lambda e: (LAYERS[e[0][0]][0], e[0])):
        print(f"{a} -> {b} ({count})")
    for fault in faults:
        print("FAIL:", fault)
    if faults:
        return 1
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else os.environ["LF_SOURCE_DIR"]))
