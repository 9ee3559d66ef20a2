# Helpers shared by the tray's end-to-end scripts.
# shellcheck source=lib.sh
source "$LF_E2E_LIB"

TRAY_BIN="$LF_BIN_DIR/lumenforge-tray"
MAIN_TITLE='Lumenforge Connect'

main_window() { e2e_find_window "$MAIN_TITLE"; }
main_window_visible() { [ -n "$(main_window)" ]; }
main_window_hidden() { [ -z "$(main_window)" ]; }

# Starts the tray and waits for its main window and its tray icon.
start_tray() {
    e2e_spawn TRAY_PID "$TRAY_BIN" "$@"
    if ! e2e_wait_for 15 main_window_visible; then
        if e2e_alive "$TRAY_PID"; then
            e2e_fail "the main window did not appear"
        fi
        e2e_wait_exit "$TRAY_PID" 1
        e2e_fail "the tray ended with status ${E2E_STATUS:-?} before its window appeared"
    fi
    e2e_wait_for 10 e2e_find_tray_icon lumenforge-tray || e2e_fail "no tray icon was embedded"
    TRAY_ICON=$(e2e_find_tray_icon lumenforge-tray)
}

# Escape hides the main window (a frameless window needs the focus first).
hide_main_window() {
    local window
    window=$(main_window)
    [ -n "$window" ] || return 0
    xdotool windowfocus --sync "$window" key Escape
    e2e_wait_for 5 main_window_hidden || e2e_fail "the main window did not hide"
}

click_icon() {
    xdotool mousemove --window "$TRAY_ICON" 8 8 click "$@"
}
