# Helpers for end-to-end scripts that drive the main window. Positions are
# relative to the window's top-left corner, as laid out on a 1280x800 Xvfb
# screen with the bundled fonts.
# shellcheck source=tray_common.sh
source "$(dirname "${BASH_SOURCE[0]}")/tray_common.sh"

# Where shots for a person to look at go.
SHOTS_DIR="${LF_E2E_SHOTS_DIR:-$TMPDIR}"
mkdir -p "$SHOTS_DIR"

# The workspace bar: "Add Workspace" first, then one round button per workspace.
BAR_X=38
ADD_Y=80
BAR_FIRST_Y=136
BAR_STEP=56
# The selection marker left of a workspace button.
MARKER_X=5
# The sign-in form's fields.
FIELD_X=595
WORKSPACE_FIELD_Y=284
USERNAME_FIELD_Y=325
PASSWORD_FIELD_Y=366
SIGN_IN_X=642
SIGN_IN_Y=424

# Sets WIN, WIN_X and WIN_Y: the main window and its position on the screen.
window_origin() {
    WIN=$(main_window)
    [ -n "$WIN" ] || e2e_fail "no main window"
    WIN_X=$(xwininfo -id "$WIN" | awk '/Absolute upper-left X/ {print $4}')
    WIN_Y=$(xwininfo -id "$WIN" | awk '/Absolute upper-left Y/ {print $4}')
}

click_at() {
    window_origin
    xdotool mousemove $((WIN_X + $1)) $((WIN_Y + $2)) click 1
    sleep 0.2
}

# The y of the i-th workspace button (1-based).
bar_y() { echo $((BAR_FIRST_Y + ($1 - 1) * BAR_STEP)); }

click_workspace() { click_at "$BAR_X" "$(bar_y "$1")"; }

# The text of the field at (x, y), read through the clipboard.
field_text() {
    click_at "$1" "$2"
    xdotool key --clearmodifiers ctrl+a ctrl+c
    sleep 0.2
    xclip -o -selection clipboard 2>/dev/null
}

# The colour of the screen pixel at (x, y) of the window, as #rrggbb.
pixel_at() {
    window_origin
    import -window root -crop "1x1+$((WIN_X + $1))+$((WIN_Y + $2))" -depth 8 txt:- 2>/dev/null |
        grep -o '#[0-9A-Fa-f]\{6\}' | head -n 1 | tr 'A-F' 'a-f'
}

# Whether the i-th workspace shows its selection marker.
marker_shown() { [ "$(pixel_at "$MARKER_X" "$(bar_y "$1")")" = "#c0cdda" ]; }

# Writes a credentials file into the private home.
write_credentials() {
    mkdir -p "$HOME/.config/lumenforge"
    cat >"$HOME/.config/lumenforge/credentials.yaml"
}

# Whether every child the simulator's record names has ended (a zombie has:
# only its parent has not collected it yet).
sim_children_gone() {
    local pid
    for pid in $(grep -o '"pid":[0-9]*' "$LUMENFORGE_SIM_RECORD" | cut -d: -f2 | sort -u); do
        if [ -d "/proc/$pid" ] && ! grep -q '^State:.*Z' "/proc/$pid/status" 2>/dev/null; then
            return 1
        fi
    done
    return 0
}
