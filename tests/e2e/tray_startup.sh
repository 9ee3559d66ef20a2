# Start-up without a tray host: the critical message and exit status 1; the
# --auto-start option recognised only as the first argument, exactly spelled.
source "$(dirname "$0")/tray_common.sh"
e2e_start_display

message_box() { e2e_find_window 'Lumenforge'; }
message_box_up() { [ -n "$(message_box)" ]; }

expect_message_and_status_1() {
    local label=$1
    shift
    e2e_spawn PID "$TRAY_BIN" "$@"
    e2e_wait_for 10 message_box_up || e2e_fail "$label: no message box"
    local box
    box=$(message_box)
    xwininfo -id "$box" -tree | grep -q . || e2e_fail "$label: message box vanished"
    e2e_screenshot "$TMPDIR/no-tray-$label.png"
    # The program must still be waiting for the box to close.
    e2e_alive "$PID" || e2e_fail "$label: ended before the box was closed"
    xdotool windowfocus --sync "$box" key Return
    e2e_wait_exit "$PID" 10 || e2e_fail "$label: still running after the box closed"
    [ "$E2E_STATUS" -eq 1 ] || e2e_fail "$label: exit status $E2E_STATUS, expected 1"
    e2e_log "$label: message shown, exit status 1"
}

expect_message_and_status_1 no-arguments
expect_message_and_status_1 other-case --Auto-Start
expect_message_and_status_1 later-argument extra --auto-start
expect_message_and_status_1 after-toolkit-option -stylesheet= --auto-start
expect_message_and_status_1 suffix --auto-start-x

# Started at login, the program waits for the panel's tray instead.
e2e_spawn PID "$TRAY_BIN" --auto-start
sleep 2.5
message_box_up && e2e_fail "--auto-start: message shown without waiting for a tray"
e2e_alive "$PID" || e2e_fail "--auto-start: ended while waiting for a tray"
e2e_start_tray_host
e2e_wait_for 10 main_window_visible || e2e_fail "--auto-start: no main window once the tray appeared"
e2e_wait_for 10 e2e_find_tray_icon lumenforge-tray || e2e_fail "--auto-start: no tray icon"
e2e_log "--auto-start waited for the tray host"
