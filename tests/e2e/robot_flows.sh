# A person's way through the window with the simulator as the robot program:
# type a workspace, user and password, press Return, connect a robot from its
# row's menu, see its log lines, lock a robot, sign out, quit from the tray
# menu; a second start with --auto-start reconnects the remembered robot.
# Shots of each step go to LF_E2E_SHOTS_DIR (or TMPDIR).
source "$(dirname "$0")/window_common.sh"
export PATH="$LF_SIM_BIN_DIR:$PATH"
export LUMENFORGE_SIM_RECORD="$TMPDIR/record.jsonl"
export LUMENFORGE_SIM_SCENARIO="$TMPDIR/scenario.json"
cat >"$LUMENFORGE_SIM_SCENARIO" <<'JSON'
{ "behaviour": { "logIntervalMs": 100, "logLimit": 5, "logMessages": ["robot heartbeat"] },
  "workspaces": [ { "host": "flows.lumenforge.io", "name": "Flows Workspace",
    "users": [ { "identity": "ann@example.com", "password": "flows-secret" } ],
    "robots": [ { "id": "r-1", "name": "Robot One" }, { "id": "r-2", "name": "Robot Two" } ] } ] }
JSON

# Robot rows in the robots panel, below the "ROBOTS" header.
ROW_X=150
ROBOTS_FIRST_Y=166
ROW_STEP=31
row_y() { echo $((ROBOTS_FIRST_Y + ($1 - 1) * ROW_STEP)); }

robot_starts() { grep -c '"event":"start","name":"lumenforge-robot"' "$LUMENFORGE_SIM_RECORD" 2>/dev/null || echo 0; }
record_has() { grep -q -- "$1" "$LUMENFORGE_SIM_RECORD" 2>/dev/null; }

# Opens a robot row's menu and picks an entry with the keys given: "Down"
# is the first entry ("Connect"), "Up" the last ("Lock"); disabled entries
# are skipped.
row_menu() {
    local row=$1
    shift
    window_origin
    xdotool mousemove $((WIN_X + ROW_X)) $((WIN_Y + $(row_y "$row"))) click 3
    sleep 0.4
    xdotool key "$@" Return
    sleep 0.3
}

e2e_start_display
e2e_start_tray_host
start_tray
window_origin

# Sign in with the keyboard: a bare name is completed on Return.
click_at "$FIELD_X" "$WORKSPACE_FIELD_Y"
xdotool type --delay 20 flows
click_at "$FIELD_X" "$USERNAME_FIELD_Y"
xdotool type --delay 20 ann@example.com
click_at "$FIELD_X" "$PASSWORD_FIELD_Y"
xdotool type --delay 20 flows-secret
e2e_screenshot "$SHOTS_DIR/flows-1-typed.png"
xdotool key Return
e2e_wait_for 10 record_has '"name":"lumenforge-agent"' || e2e_fail "the sign-in did not start the agent"
sleep 0.5
e2e_screenshot "$SHOTS_DIR/flows-2-signed-in.png"
grep -q 'flows-secret' <(grep '"event":"start"' "$LUMENFORGE_SIM_RECORD") &&
    e2e_fail "the password was passed as an argument"
grep -q '"-w","flows.lumenforge.io"' "$LUMENFORGE_SIM_RECORD" || e2e_fail "the bare name was not completed"

# Connect Robot One from its row's menu and wait for its log lines.
row_menu 1 Down
e2e_wait_for 10 record_has '"line":"r-1"' || e2e_fail "Robot One was not selected"
sleep 1
e2e_screenshot "$SHOTS_DIR/flows-3-connected.png"
# The log view shows the robot's lines: select them with the pointer and copy.
window_origin
xdotool mousemove $((WIN_X + 330)) $((WIN_Y + 112)) mousedown 1 \
    mousemove $((WIN_X + 900)) $((WIN_Y + 400)) mouseup 1
xdotool key --clearmodifiers ctrl+c
sleep 0.2
log_text=$(xclip -o -selection clipboard 2>/dev/null)
grep -q 'INFO robot heartbeat' <<<"$log_text" || e2e_fail "the log view does not show the robot's lines: $log_text"
grep -q 'flows-secret' <<<"$log_text" && e2e_fail "the password shows in the log view"

# Lock Robot Two (not connected): no question, its next start passes --lock.
row_menu 2 Up
[ -f "$HOME/.config/lumenforge/tray/robots/r-2.lock" ] || e2e_fail "no lock file for Robot Two"
e2e_screenshot "$SHOTS_DIR/flows-4-locked.png"
before=$(robot_starts)
row_menu 2 Down
e2e_wait_for 10 bash -c "[ \$(grep -c '\"--lock\"' '$LUMENFORGE_SIM_RECORD') -ge 1 ]" ||
    e2e_fail "Robot Two did not start with --lock"

# Sign out from the workspace button's menu: the form comes back filled.
window_origin
xdotool mousemove $((WIN_X + BAR_X)) $((WIN_Y + $(bar_y 1))) click 3
sleep 0.4
xdotool key Down Return
sleep 1
e2e_screenshot "$SHOTS_DIR/flows-5-signed-out.png"
[ "$(field_text "$FIELD_X" "$WORKSPACE_FIELD_Y")" = "flows.lumenforge.io" ] ||
    e2e_fail "the form after sign-out does not hold the workspace"

# Sign in again, connect Robot One, quit from the tray menu.
click_at "$SIGN_IN_X" "$SIGN_IN_Y"
e2e_wait_for 10 bash -c "[ \$(grep -c '\"name\":\"lumenforge-agent\"' '$LUMENFORGE_SIM_RECORD') -ge 2 ]" ||
    e2e_fail "the second sign-in did not complete"
sleep 0.5
row_menu 1 Down
sleep 1.5
click_icon 3
sleep 0.3
xdotool key Up Return
e2e_wait_exit "$TRAY_PID" 10 || e2e_fail "Quit did not end the program"
[ "$E2E_STATUS" -eq 0 ] || e2e_fail "Quit: exit status $E2E_STATUS"
e2e_wait_for 5 sim_children_gone || e2e_fail "a child outlived the tray"
grep -q 'r-1' "$HOME/.config/lumenforge/credentials.yaml" || e2e_fail "Robot One is not remembered"

# At the next login the remembered robot comes back by itself.
: >"$LUMENFORGE_SIM_RECORD"
start_tray --auto-start
e2e_wait_for 15 record_has '"line":"r-1"' || e2e_fail "--auto-start did not reconnect Robot One"
sleep 1
e2e_screenshot "$SHOTS_DIR/flows-6-auto-start.png"
e2e_log "signed in, connected, locked, signed out, quit and reconnected"
