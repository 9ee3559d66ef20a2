# The main window on a Wayland desktop (windows float, as on a stacking
# desktop): shown without a frame from the compositor, moved by dragging its
# title bar (the compositor's move), its title-bar buttons working, its size
# kept when the compositor resizes it and restored at the next start.
source "$(dirname "$0")/wayland_lib.sh"

TRAY_BIN="$LF_BIN_DIR/lumenforge-tray"
MAIN_TITLE='Lumenforge Connect'
SETTINGS="$HOME/.config/lumenforge/tray/tray.ini"
SHOTS_DIR="${LF_E2E_SHOTS_DIR:-$TMPDIR}"
mkdir -p "$SHOTS_DIR"
[ -x "$WL_POINTER_BIN" ] || e2e_fail "no $WL_POINTER_BIN"

main_window_shown() { wl_window_json "$MAIN_TITLE" >/dev/null; }
main_window_gone() { ! main_window_shown; }
setting() { sed -n "s/^$1=//p" "$SETTINGS" 2>/dev/null; }
setting_is() { [ "$(setting "$1")" = "$2" ]; }
window_at() { wl_window_rect "$MAIN_TITLE" && [ "$WIN_X,$WIN_Y" = "$1" ]; }
window_sized() { wl_window_rect "$MAIN_TITLE" && [ "${WIN_W}x$WIN_H" = "$1" ]; }

start_tray() {
    e2e_spawn TRAY_PID "$TRAY_BIN"
    e2e_wait_for 15 main_window_shown || e2e_fail "the main window did not appear"
    e2e_wait_for 15 wl_item_service "$TRAY_PID" || e2e_fail "no tray item"
    ITEM=$(wl_item_service "$TRAY_PID")
    # Let it draw its first frame.
    sleep 0.5
    wl_window_rect "$MAIN_TITLE" || e2e_fail "the main window is gone"
}

wl_start_desktop
wl_start_panel
start_tray

# Frameless: the program draws its own title bar, the compositor none.
[ "$WIN_BORDER" = csd ] || e2e_fail "the compositor frames the window (border $WIN_BORDER)"
wl_screenshot "$SHOTS_DIR/wayland-main-window.png"
e2e_log "shown at $WIN_X,$WIN_Y, ${WIN_W}x$WIN_H, border $WIN_BORDER: $SHOTS_DIR/wayland-main-window.png"

# Dragging the title bar hands the move to the compositor.
from_x=$((WIN_X + 300)) from_y=$((WIN_Y + 25))
wl_pointer move "$from_x" "$from_y" wait 100 press wait 100 move $((from_x + 40)) $((from_y + 30)) \
    wait 50 move $((from_x + 80)) $((from_y + 60)) wait 50 move $((from_x + 100)) $((from_y + 80)) \
    wait 100 release || e2e_fail "the pointer failed"
expected="$((WIN_X + 100)),$((WIN_Y + 80))"
e2e_wait_for 5 window_at "$expected" || e2e_fail "dragging the title bar did not move the window:" \
    "at $WIN_X,$WIN_Y, expected $expected"
e2e_log "dragging the title bar moved the window to $WIN_X,$WIN_Y"

# Maximise: this compositor refuses to maximise a floating window, and the
# stored state says what the window really is.
wl_pointer move $((WIN_X + WIN_W - 61)) $((WIN_Y + 28)) wait 100 click wait 200 ||
    e2e_fail "the pointer failed"
e2e_wait_for 5 setting_is fullscreen false ||
    e2e_fail "maximise: stored fullscreen=$(setting fullscreen), the window is ${WIN_W}x$WIN_H"
window_sized "${WIN_W}x$WIN_H" || e2e_fail "maximise changed the window to ${WIN_W}x$WIN_H"
e2e_log "maximise asked; the compositor kept the window normal and so does tray.ini"

# Resized by the compositor (as its own resize does): the size is kept.
swaymsg "[title=\"^$MAIN_TITLE\$\"] resize set width 1100 px height 650 px" >/dev/null
e2e_wait_for 5 window_sized 1100x650 || e2e_fail "sway did not resize the window"
e2e_wait_for 5 setting_is width 1100 || e2e_fail "the new width was not stored: $(setting width)"
setting_is height 650 || e2e_fail "the new height was not stored: $(setting height)"
e2e_log "a compositor resize to 1100x650 was stored"

# Close hides the window to the tray; the tray's Activate brings it back.
wl_window_rect "$MAIN_TITLE"
wl_pointer move $((WIN_X + WIN_W - 27)) $((WIN_Y + 28)) wait 100 click wait 200 ||
    e2e_fail "the pointer failed"
e2e_wait_for 5 main_window_gone || e2e_fail "close did not hide the window"
e2e_alive "$TRAY_PID" || e2e_fail "close ended the program"
busctl --user call "$ITEM" /StatusNotifierItem org.kde.StatusNotifierItem Activate ii 0 0
e2e_wait_for 5 main_window_shown || e2e_fail "Activate did not bring the window back"
e2e_log "close hid the window to the tray, Activate showed it"

# The next start restores the stored size.
wl_menu_click "$ITEM" _Quit || e2e_fail "Quit failed"
e2e_wait_exit "$TRAY_PID" 15 || e2e_fail "Quit did not end the program"
start_tray
window_sized 1100x650 || e2e_fail "the size was not restored: ${WIN_W}x$WIN_H"
wl_screenshot "$SHOTS_DIR/wayland-main-window-restored.png"
e2e_log "the next start restored 1100x650"
