# The main window as a screen reader sees it, over AT-SPI: on the sign-in
# page, the robots page and a robot's log page every control the keyboard
# reaches has a name of its own, and robot rows say their robot and its
# state. The keyboard path, driven with xdotool and read back as the focus
# a screen reader follows: "+" leaves the keyboard in the new entry's
# Workspace field, Tab walks Username, Password and Sign In, the Menu key
# opens a focused robot row's menu, Ctrl+F goes to the log search and
# Escape leaves it with the window shown.
#
# The desktop's accessibility plumbing, private to the test: a session bus
# (dbus-daemon with its own configuration, no service activation), the
# accessibility bus launcher on it (which starts the accessibility bus and
# announces it on the bus and on the display's root window) and the
# registry on the accessibility bus. Each is ended by PID.
source "$(dirname "$0")/window_common.sh"
ATSPI="$(dirname "$0")/atspi_window.py"
export PATH="$LF_SIM_BIN_DIR:$PATH"
export LUMENFORGE_SIM_RECORD="$TMPDIR/record.jsonl"
export LUMENFORGE_SIM_SCENARIO="$TMPDIR/scenario.json"
cat >"$LUMENFORGE_SIM_SCENARIO" <<'JSON'
{ "behaviour": { "logIntervalMs": 100, "logLimit": 3, "logMessages": ["robot heartbeat"] },
  "workspaces": [
    { "host": "alpha.lumenforge.io", "name": "Alpha",
      "users": [ { "identity": "ann@example.com", "password": "secret-ann" } ], "robots": [] },
    { "host": "beta.lumenforge.io", "name": "Beta",
      "users": [ { "identity": "bob@example.com", "password": "secret-bob" } ], "robots": [] },
    { "host": "gamma.lumenforge.io", "name": "Gamma",
      "users": [ { "identity": "cat@example.com", "password": "secret-cat" } ], "robots": [] },
    { "host": "delta.lumenforge.io", "name": "Delta Workspace",
      "users": [ { "identity": "dan@example.com", "password": "secret-dan" } ],
      "robots": [ { "id": "r-1", "name": "Robot One" }, { "id": "r-2", "name": "Robot Two" } ] } ] }
JSON
write_credentials <<'YAML'
credentials:
  alpha.lumenforge.io:
    identity: ann@example.com
    password: c2VjcmV0LWFubg==
    robots: []
  beta.lumenforge.io:
    identity: bob@example.com
    password: c2VjcmV0LWJvYg==
    robots: []
  gamma.lumenforge.io:
    identity: cat@example.com
    password: c2VjcmV0LWNhdA==
    robots: []
YAML

record_has() { grep -q -- "$1" "$LUMENFORGE_SIM_RECORD" 2>/dev/null; }

# Every process below the given ones, by PID: the accessibility bus the
# launcher started.
descendants() {
    local pid child
    for pid in "$@"; do
        for child in $(ps -o pid= --ppid "$pid"); do
            echo "$child"
            descendants "$child"
        done
    done
}

start_accessibility_bus() {
    cat >"$TMPDIR/session-bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$TMPDIR/session-bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$TMPDIR/session-bus"
    e2e_spawn SESSION_BUS_PID dbus-daemon --nofork --nopidfile \
        --config-file="$TMPDIR/session-bus.conf" 2>"$TMPDIR/session-bus.log"
    e2e_wait_for 10 busctl --user list || e2e_fail "the session bus did not start"

    e2e_spawn LAUNCHER_PID /usr/libexec/at-spi-bus-launcher --launch-immediately --a11y=1 \
        2>"$TMPDIR/at-spi-bus.log"
    e2e_wait_for 10 busctl --user status org.a11y.Bus || e2e_fail "no accessibility bus"
    A11Y_BUS=$(busctl --user call org.a11y.Bus /org/a11y/bus org.a11y.Bus GetAddress |
        sed -n 's/^s "\(.*\)"$/\1/p')
    [ -n "$A11Y_BUS" ] || e2e_fail "the accessibility bus has no address"
    local pid
    for pid in $(descendants "$LAUNCHER_PID"); do
        E2E_PIDS+=("$pid")
    done
    # Started here rather than by the bus, so that it is ours to end.
    e2e_spawn REGISTRY_PID env DBUS_SESSION_BUS_ADDRESS="$A11Y_BUS" \
        /usr/libexec/at-spi2-registryd 2>"$TMPDIR/registry.log"
    e2e_wait_for 10 busctl --address="$A11Y_BUS" status org.a11y.atspi.Registry ||
        e2e_fail "the accessibility registry did not start"
    e2e_log "session bus $SESSION_BUS_PID, accessibility bus $A11Y_BUS, registry $REGISTRY_PID"
}

atspi() { LF_ATSPI_PID="$TRAY_PID" /usr/bin/python3 "$ATSPI" "$@"; }

# Fails with what a screen reader would have found: the program's objects
# and the events heard.
fail() {
    if [ -n "${TRAY_PID:-}" ] && e2e_alive "$TRAY_PID"; then
        e2e_log "the program's objects:"
        atspi dump >&2
    fi
    [ -s "${EVENTS:-}" ] && e2e_log "events heard:" && cat "$EVENTS" >&2
    e2e_fail "$@"
}

# The centre of the showing control ROLE named NAME.
click_control() {
    local point
    point=$(atspi point "$1" "$2") || fail "no $1 '$2' to click"
    # shellcheck disable=SC2086 # "X Y"
    xdotool mousemove $point click 1
}

# The entries of the last popup menu shown, from the events heard.
menu_shown() {
    awk -F '\t' '$1 == "object:state-changed:showing" && $2 == 1 && $3 == "popup menu" {
        entries = $5; found = 1 } END { if (found) print entries; exit !found }' "$EVENTS"
}

e2e_start_display
e2e_start_tray_host
start_accessibility_bus
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
start_tray
EVENTS="$TMPDIR/atspi-events.txt"
e2e_spawn LISTENER_PID env LF_ATSPI_PID="$TRAY_PID" /usr/bin/python3 "$ATSPI" events "$EVENTS"
# Every question asked of the program after this is answered after it has
# heard of the listener, so it sends the events from then on.
e2e_wait_for 10 grep -qx listening "$EVENTS" || fail "the event listener did not start"
window_origin
xdotool windowfocus --sync "$WIN"

# The sign-in page of the last stored workspace.
atspi names sign-in || fail "the sign-in page has unnamed or same-named controls"

# "+" twice: two blank workspaces, the keyboard in the second one's form.
for _ in 1 2; do
    click_control "push button" "Add Workspace"
    typed=$(atspi focus text Workspace) || fail "\"+\" did not leave the keyboard in the Workspace field"
    [ -z "$typed" ] || fail "the focused Workspace field holds '$typed'"
done
atspi names "sign-in, two blank workspaces" || fail "two blank workspaces are not told apart"

# Sign in by keyboard alone: Tab walks the form to Sign In.
xdotool type --delay 20 delta.lumenforge.io
xdotool key Tab
atspi focus text Username >/dev/null || fail "Tab from Workspace did not go to Username"
xdotool type --delay 20 dan@example.com
xdotool key Tab
atspi focus "password text" Password >/dev/null || fail "Tab from Username did not go to Password"
xdotool type --delay 20 secret-dan
xdotool key Tab
atspi focus "push button" "Sign In" >/dev/null || fail "Tab from Password did not go to Sign In"
xdotool key space
for robot in "Robot One" "Robot Two"; do
    atspi row "$robot" offline >/dev/null || fail "no row says $robot is offline"
done
atspi names robots || fail "the robots page has unnamed or same-named controls"

# A robot row by keyboard: the Menu key opens its menu, Connect connects.
click_control "table cell" "Robot One, offline"
atspi focus "table cell" "Robot One, offline" >/dev/null || fail "a click did not give Robot One's row the focus"
xdotool key Menu
e2e_wait_for 10 menu_shown || fail "the Menu key did not open the row's menu"
entries=$(menu_shown)
[ "$entries" = "Connect | Logs | Clear | Disconnect | Lock" ] || fail "the row's menu holds '$entries'"
xdotool key Down Return
atspi row "Robot One" connected >/dev/null || fail "Robot One's row does not say it is connected"
e2e_wait_for 10 record_has '"line":"r-1"' || fail "Robot One was not selected"
atspi point text Search >/dev/null || fail "Robot One's log page is not shown"
atspi names log || fail "the log page has unnamed or same-named controls"

# The log search by keyboard: Ctrl+F goes there, Escape clears it and then
# hands the keyboard to the log, and the window stays.
xdotool key ctrl+f
atspi focus text Search >/dev/null || fail "Ctrl+F did not go to the log search"
xdotool type --delay 20 heartbeat
atspi focus text Search heartbeat >/dev/null || fail "the search field did not take the typing"
xdotool key Escape
atspi focus text Search "" >/dev/null || fail "the first Escape did not clear the search"
xdotool key Escape
atspi focus text "Robot log" >/dev/null || fail "the second Escape did not leave the search for the log"
main_window_visible || fail "Escape in the log search hid the window"
e2e_log "every control named, robot rows say their state, the keyboard path holds"
