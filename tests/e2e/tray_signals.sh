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
start_tray --auto-start 2>"$TMPDIR/prompt.err"
e2e_wait_for 15 dialog_up || e2e_fail "the prompt dialog did not appear"
grep -q '"name":"lumenforge-robot"' "$LUMENFORGE_SIM_RECORD" || e2e_fail "no robot program started"
kill -TERM "$TRAY_PID"
e2e_wait_exit "$TRAY_PID" 10 || e2e_fail "SIGTERM did not end the program while the prompt was up"
[ "$E2E_STATUS" -eq 0 ] || e2e_fail "SIGTERM during the prompt: exit status $E2E_STATUS"
e2e_wait_for 5 sim_children_gone || e2e_fail "a child outlived the tray"
! grep 'Destroyed while process' "$TMPDIR/prompt.err" || e2e_fail "Qt warned about a running child"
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

# From here on the children are stand-ins that ignore SIGTERM and leave
# processes behind: one in their process group, one in a session of its own,
# one orphaned in a session of its own. Each lists every pid in family.pids,
# runs the simulator as its own child, and then stays.
FAKE_BIN="$TMPDIR/fake-bin"
FAMILY="$TMPDIR/family.pids"
mkdir -p "$FAKE_BIN"
for name in lumenforge-robot lumenforge-agent; do
    cat >"$FAKE_BIN/$name" <<EOF
#!/bin/sh
trap '' TERM
echo \$\$ >>"$FAMILY"
sleep 600 & echo \$! >>"$FAMILY"
setsid sleep 600 & echo \$! >>"$FAMILY"
( setsid sleep 600 & echo \$! >>"$FAMILY" )
"$LF_SIM_BIN_DIR/$name" "\$@"
exec sleep 600
EOF
    chmod +x "$FAKE_BIN/$name"
done
export PATH="$FAKE_BIN:$PATH"

# Starts the tray with r-1 remembered and waits until r-1 and the agent run.
start_with_robot() {
    : >"$LUMENFORGE_SIM_RECORD"
    : >"$FAMILY"
    start_tray --auto-start 2>"$TMPDIR/$1.err"
    e2e_wait_for 15 grep -q '"line":"r-1"' "$LUMENFORGE_SIM_RECORD" ||
        e2e_fail "$1: r-1 was not reconnected"
    e2e_wait_for 10 grep -q '"name":"lumenforge-agent"' "$LUMENFORGE_SIM_RECORD" ||
        e2e_fail "$1: no agent started"
}

# After the tray has ended: nothing of the children's families is left, and
# Qt had no running child to warn about.
check_family_ended() {
    local how=$1
    e2e_wait_for 5 e2e_pids_gone "$FAMILY" ||
        e2e_fail "$how: a child or what it started outlived the tray"
    e2e_wait_for 5 sim_children_gone || e2e_fail "$how: a child outlived the tray"
    ! grep 'Destroyed while process' "$TMPDIR/$how.err" ||
        e2e_fail "$how: Qt warned about a running child"
    e2e_log "$how: $(sort -u "$FAMILY" | wc -l) processes of the children ended, no warning"
}

start_with_robot quit
click_icon 3
sleep 0.3
xdotool key Up Return
e2e_wait_exit "$TRAY_PID" 10 || e2e_fail "Quit did not end the program"
[ "$E2E_STATUS" -eq 0 ] || e2e_fail "Quit: exit status $E2E_STATUS"
check_family_ended quit

for signal in INT TERM; do
    start_with_robot "$signal"
    kill -"$signal" "$TRAY_PID"
    e2e_wait_exit "$TRAY_PID" 10 || e2e_fail "SIG$signal did not end the program"
    [ "$E2E_STATUS" -eq 0 ] || e2e_fail "SIG$signal: exit status $E2E_STATUS"
    check_family_ended "$signal"
done

# Killed abruptly: the children ignore SIGTERM, and what they started gets no
# parent-death signal at all.
start_with_robot KILL
kill -KILL "$TRAY_PID"
e2e_wait_exit "$TRAY_PID" 5 || e2e_fail "SIGKILL did not end the tray"
check_family_ended KILL
