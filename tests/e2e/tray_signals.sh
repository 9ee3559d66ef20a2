# SIGTERM ends the program cleanly whenever it comes, also while a modal
# dialog runs its own event loop: the no-tray message at start-up, and a
# child's prompt during a sign-in (no child may outlive the tray).
source "$(dirname "$0")/window_common.sh"
e2e_start_display

dialog_up() { [ -n "$(e2e_find_window 'Lumenforge')" ]; }

# The no-tray message is up: SIGTERM ends the program with status 0.
e2e_spawn PID "$TRAY_BIN"
e2e_wait_for 10 dialog_up || e2e_fail "no message box without a tray"
kill -TERM "$PID"
e2e_wait_exit "$PID" 5 || e2e_fail "SIGTERM did not end the program while the message was up"
[ "$E2E_STATUS" -eq 0 ] || e2e_fail "SIGTERM during the message: exit status $E2E_STATUS"
e2e_log "SIGTERM during the no-tray message: exit status 0"

# A child asks for a one-time code: SIGTERM while its prompt is up.
e2e_start_tray_host
export PATH="$LF_SIM_BIN_DIR:$PATH"
export LUMENFORGE_SIM_RECORD="$TMPDIR/record.jsonl"
export LUMENFORGE_SIM_SCENARIO="$LF_SOURCE_DIR/tests/scenarios/prompt.json"
write_credentials <<'YAML'
credentials:
  ws.example.test:
    identity: alice@example.test
    password: czNjcmV0LVBhc3M=
    robots: []
YAML
start_tray --auto-start
e2e_wait_for 15 dialog_up || e2e_fail "the prompt dialog did not appear"
grep -q '"name":"lumenforge-robot"' "$LUMENFORGE_SIM_RECORD" || e2e_fail "no robot program started"
kill -TERM "$TRAY_PID"
e2e_wait_exit "$TRAY_PID" 10 || e2e_fail "SIGTERM did not end the program while the prompt was up"
[ "$E2E_STATUS" -eq 0 ] || e2e_fail "SIGTERM during the prompt: exit status $E2E_STATUS"
e2e_wait_for 5 sim_children_gone || e2e_fail "a child outlived the tray"
e2e_log "SIGTERM during a child's prompt: exit status 0, no child left"

# The tray dies abruptly with a robot connected: the kernel ends its children.
: >"$LUMENFORGE_SIM_RECORD"
export LUMENFORGE_SIM_SCENARIO="$LF_SOURCE_DIR/tests/scenarios/basic.json"
write_credentials <<'YAML'
credentials:
  ws.example.test:
    identity: alice@example.test
    password: czNjcmV0LVBhc3M=
    robots: [r-1]
YAML
start_tray --auto-start
e2e_wait_for 15 grep -q '"line":"r-1"' "$LUMENFORGE_SIM_RECORD" || e2e_fail "r-1 was not reconnected"
e2e_wait_for 10 grep -q '"name":"lumenforge-agent"' "$LUMENFORGE_SIM_RECORD" || e2e_fail "no agent started"
kill -KILL "$TRAY_PID"
e2e_wait_exit "$TRAY_PID" 5 || e2e_fail "SIGKILL did not end the tray"
e2e_wait_for 5 sim_children_gone || e2e_fail "a child outlived the killed tray"
e2e_log "SIGKILL to the tray: every child ended"
