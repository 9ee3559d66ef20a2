# One instance per user: a second start ends at once with status 0 and shows
# nothing; after the first is killed hard, a new start runs.
source "$(dirname "$0")/tray_common.sh"
e2e_start_display
e2e_start_tray_host
start_tray
FIRST=$TRAY_PID

e2e_spawn SECOND "$TRAY_BIN"
e2e_wait_exit "$SECOND" 10 || e2e_fail "the second instance kept running"
[ "$E2E_STATUS" -eq 0 ] || e2e_fail "second instance: exit status $E2E_STATUS"
windows=$(xdotool search --onlyvisible --name "^$MAIN_TITLE\$" | wc -l)
[ "$windows" -eq 1 ] || e2e_fail "$windows main windows after the second start"
e2e_alive "$FIRST" || e2e_fail "the first instance ended"

kill -KILL "$FIRST"
e2e_wait_exit "$FIRST" 10 || e2e_fail "SIGKILL did not end the first instance"
e2e_wait_for 5 main_window_hidden || e2e_fail "the killed instance's window stayed"

start_tray
e2e_log "a start after a hard kill runs (pid $TRAY_PID)"
