# Started at login before the panel: the tray waits and its icon appears once
# the panel does, with an XEmbed tray under X11 while a session bus runs (no
# StatusNotifierItem host on it), and with a StatusNotifierItem host on a
# Wayland desktop. Qt answers "is there a D-Bus tray" once and keeps the
# answer, so the program must not ask it before a panel is there.
source "$(dirname "$0")/wayland_lib.sh"

TRAY_BIN="$LF_BIN_DIR/lumenforge-tray"
BAR_AREA='0,0 200x32'
icon_in_bar() { [ "$(wl_green_pixels "$BAR_AREA")" -ge 100 ]; }

wl_start_desktop

# X11: the same session bus, no host on it; trayer two seconds late.
e2e_start_display
QT_QPA_PLATFORM=xcb e2e_spawn PID "$TRAY_BIN" --auto-start
sleep 2
e2e_alive "$PID" || e2e_fail "X11: ended while waiting for a tray"
e2e_start_tray_host
e2e_wait_for 15 e2e_find_tray_icon lumenforge-tray || e2e_fail "X11: no icon in the late tray"
e2e_log "X11: the icon embedded in the late trayer"
kill -TERM "$PID"
e2e_wait_exit "$PID" 10 || e2e_fail "X11: SIGTERM did not end the program"
kill -TERM "$E2E_TRAYER_PID"

# Wayland: waybar, the StatusNotifierItem host, two seconds late.
e2e_spawn PID "$TRAY_BIN" --auto-start
sleep 2
e2e_alive "$PID" || e2e_fail "Wayland: ended while waiting for a tray"
wl_item_service "$PID" >/dev/null && e2e_fail "Wayland: an item registered without a host"
wl_start_panel
e2e_wait_for 15 wl_item_service "$PID" || e2e_fail "Wayland: no item registered with the late panel"
e2e_wait_for 10 icon_in_bar || e2e_fail "Wayland: the icon does not show in the bar"
e2e_log "Wayland: the item registered with the late panel"
