# End-to-end helpers for a headless Wayland desktop whose tray is a
# StatusNotifierItem host, sourced instead of lib.sh (whose helpers it keeps).
#
# The desktop: sway on the wlroots headless backend (one 1280x800 output, no
# Xwayland, no input devices), a private session bus (dbus-daemon with its own
# configuration, no service activation) and waybar with only its tray module,
# which owns org.kde.StatusNotifierWatcher and registers itself as the host.
# sway refuses to run as root, so the desktop runs as nobody in a 0700 runtime
# folder of its own; the bus lets root (the programs under test) join. Every
# process is ended by PID and the folder removed when the script exits.
#
#   wl_start_desktop           the bus and sway; exports WAYLAND_DISPLAY, SWAYSOCK,
#                              DBUS_SESSION_BUS_ADDRESS, QT_QPA_PLATFORM=wayland
#   wl_start_panel             waybar, waits until it is the tray host
#   wl_screenshot FILE [GEOM]  grim screenshot ("X,Y WxH" for a part)
#   wl_bus ARGS...             busctl on the private bus, JSON output
#   wl_item_service PID        the bus name of PID's registered tray item
#   wl_window_json TITLE       sway's node of the window titled TITLE, as JSON
#   wl_green_pixels GEOM       how many clearly green pixels a part of the screen has
#   wl_menu SERVICE            the item's menu, one entry a line (dbusmenu_layout.py)
#   wl_menu_click SERVICE LABEL  "clicked" on the menu entry labelled LABEL

# shellcheck source=lib.sh
source "$LF_E2E_LIB"

WL_E2E_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
WL_USER=65534
# Under LeakSanitizer (the test build), leave out what the libraries keep.
export LSAN_OPTIONS="suppressions=$WL_E2E_DIR/wayland-lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
WL_DIR=""
WL_PANEL_PID=""

wl_cleanup() {
    e2e_cleanup
    [ -n "$WL_DIR" ] && rm -rf "$WL_DIR"
    WL_DIR=""
}
trap wl_cleanup EXIT

e2e_fail() {
    e2e_log "FAIL: $*"
    if [ -n "${WAYLAND_DISPLAY:-}" ]; then
        local shot="$E2E_ARTIFACTS/$E2E_NAME-failure.png"
        grim "$shot" 2>/dev/null && e2e_log "screen at failure: $shot"
    fi
    if [ -n "$WL_DIR" ]; then
        local log
        for log in "$WL_DIR"/*.log; do
            [ -s "$log" ] && e2e_log "--- $(basename "$log")" && tail -n 20 "$log" >&2
        done
    fi
    exit 1
}

# Becomes a command run as the desktop's user, with the desktop's
# environment; for e2e_spawn only, so that the PID it keeps is the program's.
wl_as_desktop_user() {
    exec setpriv --reuid="$WL_USER" --regid="$WL_USER" --clear-groups \
        env HOME="$WL_DIR" XDG_RUNTIME_DIR="$WL_DIR" XDG_CONFIG_HOME="$WL_DIR/config" \
        DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS" NO_AT_BRIDGE=1 "$@"
}

wl_start_desktop() {
    # Beside the test's own folders, which the desktop's user cannot enter.
    WL_DIR=$(mktemp -d "${LF_WL_ROOT:-/tmp}/lf-wl.XXXXXX") || e2e_fail "mktemp"
    chown "$WL_USER:$WL_USER" "$WL_DIR"
    chmod 700 "$WL_DIR"

    cat >"$WL_DIR/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$WL_DIR/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="root"/>
    <allow user="$WL_USER"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
    cat >"$WL_DIR/sway.conf" <<EOF
xwayland disable
# Windows float, as on a stacking desktop: a tiled window would be sized by
# the layout and framed by sway whatever it asks for.
for_window [app_id=".*"] floating enable
output HEADLESS-1 resolution 1280x800 position 0 0 bg #303030 solid_color
EOF
    cat >"$WL_DIR/waybar.json" <<'EOF'
{ "layer": "top", "position": "top", "height": 32, "modules-left": ["tray"],
  "tray": { "icon-size": 24, "spacing": 4 } }
EOF
    cat >"$WL_DIR/waybar.css" <<'EOF'
* { border: none; border-radius: 0; min-height: 0; }
window#waybar { background: #202020; }
EOF
    chown "$WL_USER:$WL_USER" "$WL_DIR"/*

    export DBUS_SESSION_BUS_ADDRESS="unix:path=$WL_DIR/bus"
    e2e_spawn WL_BUS_PID wl_as_desktop_user dbus-daemon --nofork --nopidfile \
        --config-file="$WL_DIR/bus.conf" 2>"$WL_DIR/dbus.log"
    e2e_wait_for 10 busctl --user list || e2e_fail "the session bus did not start"

    export SWAYSOCK="$WL_DIR/sway.sock"
    e2e_spawn WL_SWAY_PID wl_as_desktop_user WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 \
        WLR_RENDERER=pixman SWAYSOCK="$SWAYSOCK" sway -c "$WL_DIR/sway.conf" \
        >"$WL_DIR/sway.log" 2>&1
    e2e_wait_for 15 swaymsg -t get_outputs || e2e_fail "sway did not start"
    local socket
    socket=$(find "$WL_DIR" -maxdepth 1 -type s -name 'wayland-*' | head -n 1)
    [ -n "$socket" ] || e2e_fail "sway made no Wayland socket"
    # An absolute path: the programs keep the test's own XDG_RUNTIME_DIR.
    export WAYLAND_DISPLAY="$socket"
    export QT_QPA_PLATFORM=wayland
    # Qt's Wayland platform asks its EGL client-buffer plugin whether it can
    # draw window decorations when a window is first shown, before it looks
    # at the window's flags; that loads the EGL vendor library (Mesa's, with
    # its DRI driver, where it is installed) into programs that draw nothing
    # with OpenGL, and unloads it at exit, so LeakSanitizer reports Mesa's own
    # allocations as an unknown module's. sway decorates windows itself.
    export QT_WAYLAND_DISABLE_WINDOWDECORATION=1
    unset DISPLAY
    e2e_log "sway on $WAYLAND_DISPLAY (pid $WL_SWAY_PID), bus pid $WL_BUS_PID"
}

wl_host_registered() {
    busctl --user get-property org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
        org.kde.StatusNotifierWatcher IsStatusNotifierHostRegistered 2>/dev/null | grep -qx 'b true'
}

wl_start_panel() {
    e2e_spawn WL_PANEL_PID wl_as_desktop_user WAYLAND_DISPLAY="$WAYLAND_DISPLAY" \
        waybar -c "$WL_DIR/waybar.json" -s "$WL_DIR/waybar.css" >"$WL_DIR/waybar.log" 2>&1
    e2e_wait_for 15 wl_host_registered || e2e_fail "waybar did not become the tray host"
}

wl_screenshot() {
    if [ $# -ge 2 ]; then
        grim -g "$2" "$1"
    else
        grim "$1"
    fi
}

wl_bus() { busctl --user --json=short "$@"; }

# The item's bus name when PID registered one with the watcher.
wl_item_service() {
    local pid=$1 entry name owner
    for entry in $(wl_bus get-property org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
        org.kde.StatusNotifierWatcher RegisteredStatusNotifierItems 2>/dev/null |
        python3 -c 'import json,sys; print("\n".join(json.load(sys.stdin)["data"]))'); do
        name=${entry%%/*}
        owner=$(wl_bus call org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus \
            GetConnectionUnixProcessID s "$name" 2>/dev/null |
            python3 -c 'import json,sys; print(json.load(sys.stdin)["data"][0])')
        if [ "$owner" = "$pid" ]; then
            echo "$name"
            return 0
        fi
    done
    return 1
}

# The first window of sway's tree whose title is TITLE.
wl_window_json() {
    swaymsg -r -t get_tree | python3 -c '
import json, sys
title = sys.argv[1]
def walk(node):
    if node.get("name") == title and node.get("type") in ("con", "floating_con"):
        return node
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        found = walk(child)
        if found:
            return found
    return None
found = walk(json.load(sys.stdin))
if not found:
    sys.exit(1)
print(json.dumps(found))
' "$1"
}

# Pixels of that part of the screen that are clearly green, as the program's
# icon is; the bar and the desktop are grey.
wl_green_pixels() {
    local shot="$TMPDIR/part.png"
    grim -g "$1" "$shot" || return 1
    convert "$shot" -depth 8 txt:- | python3 -c '
import re, sys
count = 0
for line in sys.stdin:
    m = re.search(r"\((\d+),(\d+),(\d+)", line)
    if not m or line.startswith("#"):
        continue
    r, g, b = (int(v) for v in m.groups())
    if g > r + 40 and g > b + 20:
        count += 1
print(count)
'
}

wl_menu_layout() {
    local path
    path=$(wl_bus get-property "$1" /StatusNotifierItem org.kde.StatusNotifierItem Menu |
        python3 -c 'import json,sys; print(json.load(sys.stdin)["data"])') || return 1
    wl_bus call "$1" "$path" com.canonical.dbusmenu GetLayout iias -- 0 -1 0
}

wl_menu() {
    wl_menu_layout "$1" | python3 "$WL_E2E_DIR/dbusmenu_layout.py"
}

wl_menu_click() {
    local service=$1 label=$2 path id
    path=$(wl_bus get-property "$service" /StatusNotifierItem org.kde.StatusNotifierItem Menu |
        python3 -c 'import json,sys; print(json.load(sys.stdin)["data"])') || return 1
    id=$(wl_menu_layout "$service" | python3 "$WL_E2E_DIR/dbusmenu_layout.py" --id "$label") ||
        return 1
    busctl --user call "$service" "$path" com.canonical.dbusmenu Event isvu -- \
        "$id" clicked s "" 0
}

# The pointer: lf-wl-pointer plays its steps (move X Y, press, release, click,
# wait MS) on the 1280x800 output.
WL_POINTER_BIN="${LF_BIN_DIR:-}/../test-bin/lf-wl-pointer"
wl_pointer() { "$WL_POINTER_BIN" 1280x800 "$@"; }

# Sets WIN_X, WIN_Y, WIN_W, WIN_H and WIN_BORDER from sway's node of the window.
wl_window_rect() {
    local node
    node=$(wl_window_json "$1") || return 1
    read -r WIN_X WIN_Y WIN_W WIN_H WIN_BORDER < <(python3 -c '
import json, sys
n = json.loads(sys.argv[1])
r = n["rect"]
print(r["x"], r["y"], r["width"], r["height"], n["border"])
' "$node")
}
