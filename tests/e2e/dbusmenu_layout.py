#!/usr/bin/env python3
"""Prints a com.canonical.dbusmenu layout, as busctl --json=short gives the
answer to GetLayout, one entry a line in menu order: two spaces of indent per
level, then the label (or "----" for a separator), then "[x]" or "[ ]" for a
checkable entry. With --id LABEL, prints only the id of the entry so labelled."""
import json
import sys


def entries(node, depth, out):
    item_id, props, children = node
    for child in children:
        cid, cprops, _ = child["data"]
        if cprops.get("visible", {}).get("data", True) is False:
            continue
        if cprops.get("type", {}).get("data") == "separator":
            text = "----"
        else:
            text = cprops.get("label", {}).get("data", "")
            if cprops.get("toggle-type", {}).get("data") in ("checkmark", "radio"):
                text += " [x]" if cprops.get("toggle-state", {}).get("data") == 1 else " [ ]"
        out.append((depth, text, cid, cprops.get("label", {}).get("data")))
        entries(child["data"], depth + 1, out)


def main():
    layout = json.load(sys.stdin)["data"][1]
    out = []
    entries(layout, 0, out)
    if len(sys.argv) == 3 and sys.argv[1] == "--id":
        for _, _, cid, label in out:
            if label == sys.argv[2]:
                print(cid)
                return 0
        return 1
    for depth, text, _, _ in out:
        print("  " * depth + text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
