# The tray on a Wayland desktop whose tray is a StatusNotifierItem host, driven
# through D-Bus alone: the item is ours and its icon shows in the bar,
# Activate shows the main window, the menu lists the tray menu's entries, and
# its entries switch autostart on and quit the program with no child left.
source "$(dirname "$0")/wayland_lib.sh"

TRAY_BIN="$LF_BIN_DIR/lumenforge-tray"
MAIN_TITLE='Lumenforge Connect'
# The bar's left end, where waybar's tray module puts the icons.
BAR_AREA='0,0 200x32'

main_window_shown() { wl_window_json "$MAIN_TITLE" >/dev/null; }
main_window_gone() { ! main_window_shown; }
icon_in_bar() { [ "$(wl_green_pixels "$BAR_AREA")" -ge 100 ]; }

wl_start_desktop
wl_start_panel
[ "$(wl_green_pixels "$BAR_AREA")" -eq 0 ] || e2e_fail "the bar is green before the tray runs"

# A stored workspace with a remembered robot: the start at login signs in and
# reconnects it, so that quitting has children to end.
export PATH="$LF_SIM_BIN_DIR:$PATH"
export LUMENFORGE_SIM_RECORD="$TMPDIR/record.jsonl"
export LUMENFORGE_SIM_SCENARIO="$LF_SOURCE_DIR/tests/scenarios/basic.json"
mkdir -p "$HOME/.config/lumenforge"
cat >"$HOME/.config/lumenforge/credentials.yaml" <<'YAML'
credentials:
  ws.example.test:
    identity: alice@example.test
    password: czNjcmV0LVBhc3M=
    robots: [r-1]
YAML

e2e_spawn TRAY_PID "$TRAY_BIN" --auto-start
e2e_wait_for 15 wl_item_service "$TRAY_PID" || e2e_fail "no tray item of the program's process"
ITEM=$(wl_item_service "$TRAY_PID")
e2e_log "tray item $ITEM belongs to pid $TRAY_PID"
e2e_wait_for 10 icon_in_bar || e2e_fail "the icon does not show in the bar"
wl_screenshot "$TMPDIR/bar.png" "$BAR_AREA"

e2e_wait_for 15 main_window_shown || e2e_fail "the main window did not appear"
# A window shown loads no EGL vendor library or DRI driver: what the run
# reports must not depend on whether Mesa happens to be installed.
if grep -qE 'libEGL_[a-z]+\.so|/dri/' "/proc/$TRAY_PID/maps"; then
    e2e_fail "the tray loaded an EGL vendor: $(grep -oE '[^ ]*(libEGL_|/dri/)[^ ]*' "/proc/$TRAY_PID/maps" | sort -u)"
fi
e2e_wait_for 15 grep -q '"line":"r-1"' "$LUMENFORGE_SIM_RECORD" || e2e_fail "r-1 was not reconnected"
e2e_wait_for 10 grep -q '"name":"lumenforge-agent"' "$LUMENFORGE_SIM_RECORD" ||
    e2e_fail "no agent started"

# Closed by the compositor (as its own close would), the window hides;
# Activate, the host's left click, brings it back.
swaymsg "[title=\"^$MAIN_TITLE\$\"] kill" >/dev/null
e2e_wait_for 10 main_window_gone || e2e_fail "the main window did not close"
e2e_alive "$TRAY_PID" || e2e_fail "closing the main window ended the program"
busctl --user call "$ITEM" /StatusNotifierItem org.kde.StatusNotifierItem Activate ii 0 0 ||
    e2e_fail "Activate failed"
e2e_wait_for 10 main_window_shown || e2e_fail "Activate did not show the main window"
e2e_log "Activate showed the main window"

expected_menu() {
    cat <<MENU
Settings
  _Auto-Start [$1]
  _Do not Auto-Start [$2]
----
_Get Logs
_Open
_Quit
MENU
}
menu=$(wl_menu "$ITEM") || e2e_fail "GetLayout failed"
[ "$menu" = "$(expected_menu ' ' x)" ] || e2e_fail "the menu is not as expected:
$menu"

AUTOSTART_FILE="$HOME/.config/autostart/lumenforge.desktop"
[ -e "$AUTOSTART_FILE" ] && e2e_fail "an autostart file before Auto-Start was chosen"
wl_menu_click "$ITEM" _Auto-Start || e2e_fail "the click on Auto-Start failed"
e2e_wait_for 10 test -f "$AUTOSTART_FILE" || e2e_fail "Auto-Start wrote no autostart file"
grep -q '^Exec=.*/usr/bin/lumenforge-tray --auto-start' "$AUTOSTART_FILE" ||
    e2e_fail "the autostart file does not start the tray: $(cat "$AUTOSTART_FILE")"
menu_switched() { [ "$(wl_menu "$ITEM")" = "$(expected_menu x ' ')" ]; }
e2e_wait_for 5 menu_switched || e2e_fail "the menu's check marks did not follow:
$(wl_menu "$ITEM")"
e2e_log "Auto-Start wrote $AUTOSTART_FILE"

wl_menu_click "$ITEM" _Quit || e2e_fail "the click on Quit failed"
e2e_wait_exit "$TRAY_PID" 15 || e2e_fail "Quit did not end the program"
[ "$E2E_STATUS" -eq 0 ] || e2e_fail "Quit: exit status $E2E_STATUS"
children_gone() {
    local pid
    for pid in $(grep -o '"pid":[0-9]*' "$LUMENFORGE_SIM_RECORD" | cut -d: -f2 | sort -u); do
        [ -d "/proc/$pid" ] && ! grep -q '^State:.*Z' "/proc/$pid/status" && return 1
    done
    return 0
}
e2e_wait_for 5 children_gone || e2e_fail "a child outlived the tray"
e2e_log "Quit: exit status 0, no child left"
