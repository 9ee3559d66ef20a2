# The tray icon with a tray host: clicks show the main window, the menu's Quit
# and SIGTERM end the program with status 0.
source "$(dirname "$0")/tray_common.sh"
e2e_start_display
e2e_start_tray_host
start_tray
e2e_screenshot "$TMPDIR/tray-started.png"

hide_main_window
click_icon 1
e2e_wait_for 5 main_window_visible || e2e_fail "a left click did not show the main window"

hide_main_window
click_icon --repeat 2 --delay 80 1
e2e_wait_for 5 main_window_visible || e2e_fail "a double click did not show the main window"

hide_main_window
click_icon 2
sleep 1.5
main_window_hidden || e2e_fail "a middle click showed the main window"

# The menu: Settings, Get Logs, Open, Quit. Up from nothing selects the last.
click_icon 3
sleep 0.3
e2e_screenshot "$TMPDIR/tray-menu.png"
xdotool key Up key Return
e2e_wait_exit "$TRAY_PID" 10 || e2e_fail "Quit did not end the program"
[ "$E2E_STATUS" -eq 0 ] || e2e_fail "Quit: exit status $E2E_STATUS"
e2e_log "Quit from the tray menu: exit status 0"

start_tray
kill -TERM "$TRAY_PID"
e2e_wait_exit "$TRAY_PID" 10 || e2e_fail "SIGTERM did not end the program"
[ "$E2E_STATUS" -eq 0 ] || e2e_fail "SIGTERM: exit status $E2E_STATUS"
e2e_log "SIGTERM: exit status 0"
