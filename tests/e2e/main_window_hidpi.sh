# The real program on a screen of device pixel ratio 2 (QT_SCALE_FACTOR=2 on
# a 2560x1600 Xvfb): the blank start's window is laid out as at ratio 1, at
# twice the pixels, nothing cut or moved. A shot of it goes to
# LF_E2E_SHOTS_DIR (or TMPDIR) as main-window-2x.png.
source "$(dirname "$0")/window_common.sh"
e2e_start_display 2560x1600
e2e_start_tray_host

# The size of the main window in screen pixels, as "W H".
window_size() {
    xwininfo -id "$(main_window)" | awk '/^ *Width:/ {w = $2} /^ *Height:/ {h = $2} END {print w, h}'
}

# Inside the disabled Sign In button, left of its text.
BUTTON_X=$((SIGN_IN_X - 40))

stop_tray() {
    kill -TERM "$TRAY_PID"
    e2e_wait_exit "$TRAY_PID" 10 || e2e_fail "the tray did not end on SIGTERM"
    [ "$E2E_STATUS" -eq 0 ] || e2e_fail "SIGTERM: exit status $E2E_STATUS"
}

QT_SCALE_FACTOR=1 start_tray
sleep 0.5
read -r w1 h1 < <(window_size)
button1=$(pixel_at "$BUTTON_X" "$SIGN_IN_Y")
[ "$button1" = "#8e9297" ] || e2e_fail "ratio 1: no disabled Sign In button at $BUTTON_X,$SIGN_IN_Y ($button1)"
stop_tray

QT_SCALE_FACTOR=2 start_tray
sleep 0.5
read -r w2 h2 < <(window_size)
window_origin
import -window root -crop "${w2}x$h2+$WIN_X+$WIN_Y" +repage "$SHOTS_DIR/main-window-2x.png" ||
    e2e_fail "no shot of the window"
e2e_log "ratio 1: ${w1}x$h1, ratio 2: ${w2}x$h2: $SHOTS_DIR/main-window-2x.png"
if [ "$w2" -ne $((2 * w1)) ] || [ "$h2" -ne $((2 * h1)) ]; then
    e2e_fail "the window at ratio 2 is ${w2}x$h2, not twice ${w1}x$h1"
fi
button2=$(pixel_at $((2 * BUTTON_X)) $((2 * SIGN_IN_Y)))
[ "$button2" = "$button1" ] || e2e_fail "ratio 2: the Sign In button is not at twice its place ($button2)"
[ "$(pixel_at $((2 * MARKER_X)) $((2 * $(bar_y 1))))" = "#c0cdda" ] ||
    e2e_fail "ratio 2: the blank workspace's marker is not at twice its place"
stop_tray
