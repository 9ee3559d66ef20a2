# A start with standard input and standard error closed and a FIFO where
# tray.ini belongs: the program comes up (nothing reads the FIFO, before or
# after main), has /dev/null on descriptors 0 and 2 instead of a file or a
# socket of its own, and ends on SIGTERM, freeing the slot for the next start.
source "$(dirname "$0")/tray_common.sh"

settings="$HOME/.config/lumenforge/tray/tray.ini"
mkdir -p "$(dirname "$settings")"
mkfifo "$settings" || e2e_fail "mkfifo"

fd_target() { readlink "/proc/$1/fd/$2"; }

e2e_start_display
e2e_start_tray_host

"$TRAY_BIN" 0<&- 2>&- &
TRAY_PID=$!
E2E_PIDS+=("$TRAY_PID")
e2e_wait_for 15 main_window_visible || e2e_fail "the main window did not appear"
for fd in 0 2; do
    target=$(fd_target "$TRAY_PID" $fd)
    [ "$target" = /dev/null ] || e2e_fail "descriptor $fd is $target, not /dev/null"
done
[ -p "$settings" ] || e2e_fail "tray.ini is no longer the FIFO"

# The debug line about the signal goes to /dev/null, not into the display
# connection, and the program ends.
kill -TERM "$TRAY_PID"
e2e_wait_exit "$TRAY_PID" 10 || e2e_fail "SIGTERM did not end the program"
[ "$E2E_STATUS" -eq 0 ] || e2e_fail "exit status $E2E_STATUS after SIGTERM"
e2e_wait_for 5 main_window_hidden || e2e_fail "the main window stayed"

start_tray
e2e_log "PASS: started with closed streams and a FIFO tray.ini, ended on SIGTERM, slot freed"
