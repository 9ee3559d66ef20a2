# End-to-end test helpers, sourced by the scripts under tests/.
#
# A script gets its own Xvfb display, optionally a tray host (trayer), and a
# list of every process it started; the EXIT trap ends them all by PID, so
# nothing outlives the test. Run the scripts through tests/run-isolated.sh,
# which has already given them a private HOME, TMPDIR and XDG_RUNTIME_DIR.
#
#   e2e_start_display [WxH]      Xvfb on a free display (1280x800 unless given, 24 bit), exports DISPLAY
#   e2e_start_tray_host          trayer owning the system tray selection
#   e2e_spawn VAR cmd...         start cmd in the background, PID into VAR
#   e2e_wait_for SECONDS cmd...  poll cmd every 0.1 s until it succeeds
#   e2e_wait_exit PID SECONDS    wait for a spawned process, its status in E2E_STATUS
#   e2e_alive PID                whether a spawned process still runs
#   e2e_find_tray_icon CLASS     window id of the program's embedded tray icon
#   e2e_find_window NAME         window id of a visible window titled NAME
#   e2e_screenshot FILE          the whole screen as a PNG
#   e2e_pids_gone FILE           every process listed in FILE has ended (zombies count as ended)
#   e2e_fail MSG                 print MSG, keep a screenshot, exit 1

set -u

E2E_PIDS=()
E2E_DISPLAY_PID=""
E2E_ARTIFACTS="${LF_E2E_ARTIFACTS:-${TMPDIR:-/tmp}}"
E2E_NAME=$(basename "${0%.sh}")

export DBUS_SESSION_BUS_ADDRESS=disabled:
unset WAYLAND_DISPLAY
# Qt's X11 platform, not offscreen, for everything started from here on.
export QT_QPA_PLATFORM=xcb

e2e_log() { printf '[%s] %s\n' "$E2E_NAME" "$*" >&2; }

e2e_cleanup() {
    local pid
    for pid in "${E2E_PIDS[@]}"; do
        kill -TERM "$pid" 2>/dev/null
    done
    for pid in "${E2E_PIDS[@]}"; do
        for _ in $(seq 1 30); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    E2E_PIDS=()
    if [ -n "$E2E_DISPLAY_PID" ]; then
        kill -TERM "$E2E_DISPLAY_PID" 2>/dev/null
        wait "$E2E_DISPLAY_PID" 2>/dev/null
        E2E_DISPLAY_PID=""
    fi
}
trap e2e_cleanup EXIT
trap 'exit 130' INT TERM

e2e_fail() {
    e2e_log "FAIL: $*"
    if [ -n "${DISPLAY:-}" ]; then
        local shot="$E2E_ARTIFACTS/$E2E_NAME-failure.png"
        import -window root "$shot" 2>/dev/null && e2e_log "screen at failure: $shot"
    fi
    exit 1
}

e2e_start_display() {
    local size=${1:-1280x800}
    local fifo="${TMPDIR:-/tmp}/xvfb-displayfd.$$"
    rm -f "$fifo"
    mkfifo "$fifo" || e2e_fail "mkfifo"
    Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$fifo" 2>"${TMPDIR:-/tmp}/xvfb.log" &
    E2E_DISPLAY_PID=$!
    local num
    if ! read -r -t 15 num <"$fifo"; then
        rm -f "$fifo"
        e2e_fail "Xvfb did not report a display"
    fi
    rm -f "$fifo"
    export DISPLAY=":$num"
    e2e_wait_for 10 xdpyinfo || e2e_fail "display $DISPLAY does not answer"
    e2e_log "Xvfb on $DISPLAY (pid $E2E_DISPLAY_PID)"
}

e2e_spawn() {
    local var=$1
    shift
    "$@" &
    local pid=$!
    E2E_PIDS+=("$pid")
    printf -v "$var" '%s' "$pid"
}

e2e_wait_for() {
    local seconds=$1
    shift
    local end=$((SECONDS + seconds))
    while true; do
        "$@" >/dev/null 2>&1 && return 0
        [ "$SECONDS" -ge "$end" ] && return 1
        sleep 0.1
    done
}

e2e_alive() { kill -0 "$1" 2>/dev/null; }

e2e_wait_exit() {
    local pid=$1 seconds=$2
    e2e_wait_for "$seconds" bash -c "! kill -0 $pid 2>/dev/null" || return 1
    wait "$pid" 2>/dev/null
    E2E_STATUS=$?
    return 0
}

e2e_tray_host_up() {
    xdotool search --classname '^trayer$' >/dev/null 2>&1
}

e2e_start_tray_host() {
    e2e_spawn E2E_TRAYER_PID trayer --edge top --align left --widthtype pixel --width 200 \
        --height 32 --SetDockType false --SetPartialStrut false
    e2e_wait_for 10 e2e_tray_host_up || e2e_fail "trayer did not start"
    # It takes the tray selection a moment after its window appears.
    sleep 0.2
}

# The embedded icon is the program's visible window whose parent is not the
# root window (the tray host has reparented it).
e2e_find_tray_icon() {
    local classname=$1 id
    for id in $(xdotool search --onlyvisible --classname "$classname" 2>/dev/null); do
        if xwininfo -children -id "$id" 2>/dev/null | grep '^ *Parent window id:' |
            grep -qv '(the root window)'; then
            echo "$id"
            return 0
        fi
    done
    return 1
}

e2e_find_window() {
    xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1
}

e2e_screenshot() {
    import -window root "$1"
}

e2e_pids_gone() {
    local pid
    [ -f "$1" ] || return 0
    for pid in $(sort -u "$1"); do
        if [ -d "/proc/$pid" ] && ! grep -q '^State:.*Z' "/proc/$pid/status" 2>/dev/null; then
            return 1
        fi
    done
    return 0
}
