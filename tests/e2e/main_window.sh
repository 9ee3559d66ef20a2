# The real program starts from credential files: a blank start shows one
# empty workspace; a file of three workspaces shows three bar entries in file
# order, the last one current with its form filled. Shots of both go to
# LF_E2E_SHOTS_DIR (or TMPDIR).
source "$(dirname "$0")/window_common.sh"
e2e_start_display
e2e_start_tray_host

# A blank start.
start_tray
sleep 0.5
e2e_screenshot "$SHOTS_DIR/main-window-blank.png"
marker_shown 1 || e2e_fail "the blank workspace is not marked current"
[ "$(pixel_at "$BAR_X" "$(bar_y 2)")" = "#202225" ] || e2e_fail "more than one workspace on a blank start"
[ -z "$(field_text "$FIELD_X" "$WORKSPACE_FIELD_Y")" ] || e2e_fail "the blank form is not empty"
kill -TERM "$TRAY_PID"
e2e_wait_exit "$TRAY_PID" 10 || e2e_fail "the tray did not end on SIGTERM"
[ "$E2E_STATUS" -eq 0 ] || e2e_fail "SIGTERM: exit status $E2E_STATUS"

# Three stored workspaces.
write_credentials <<'YAML'
credentials:
  alpha.lumenforge.io:
    identity: ann@example.com
    password: c2VjcmV0LWFubg==
    robots: [r1]
  beta.lumenforge.io:
    identity: bob@example.com
    password: c2VjcmV0LWJvYg==
    robots: []
  gamma.lumenforge.io:
    identity: cat@example.com
    password: c2VjcmV0LWNhdA==
    robots: []
YAML
before=$(sha256sum "$HOME/.config/lumenforge/credentials.yaml")
start_tray
sleep 0.5
e2e_screenshot "$SHOTS_DIR/main-window-three.png"
marker_shown 3 || e2e_fail "the last workspace is not current"
marker_shown 1 && e2e_fail "the first workspace is marked current too"
[ "$(field_text "$FIELD_X" "$WORKSPACE_FIELD_Y")" = "gamma.lumenforge.io" ] ||
    e2e_fail "the current form does not hold the last workspace"

hosts=(alpha.lumenforge.io beta.lumenforge.io gamma.lumenforge.io)
users=(ann@example.com bob@example.com cat@example.com)
for i in 1 2 3; do
    click_workspace "$i"
    marker_shown "$i" || e2e_fail "workspace $i is not marked after a click"
    host=$(field_text "$FIELD_X" "$WORKSPACE_FIELD_Y")
    user=$(field_text "$FIELD_X" "$USERNAME_FIELD_Y")
    [ "$host" = "${hosts[$((i - 1))]}" ] || e2e_fail "bar entry $i shows '$host'"
    [ "$user" = "${users[$((i - 1))]}" ] || e2e_fail "bar entry $i has user '$user'"
done
[ "$(sha256sum "$HOME/.config/lumenforge/credentials.yaml")" = "$before" ] ||
    e2e_fail "start-up changed the credentials file"
e2e_log "three workspaces in file order, forms filled"
