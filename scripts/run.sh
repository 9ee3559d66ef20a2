#!/usr/bin/env bash
# Installs what the program needs, builds it and starts lumenforge-tray.
#
# Without a lumenforge-robot on PATH the protocol simulator stands in for the
# robot and agent programs, and the demo sign-in data are printed. Without a
# display, a private Xvfb with a tray host (trayer) is started; the program runs
# there, a screenshot of its main window is saved, and everything ends with
# Ctrl-C. Arguments are passed on to lumenforge-tray.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/install-deps.sh

build=${LF_RUN_BUILD_DIR:-build/release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLF_BUILD_TESTS=OFF \
    -DLF_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target lumenforge-tray lumenforge-sim screenshot
bin="$root/$build/bin"

if ! command -v lumenforge-robot >/dev/null 2>&1; then
    if [ -x "$bin/lumenforge-sim" ]; then
        export PATH="$root/$build/sim-bin:$PATH"
        echo "No lumenforge-robot program was found: the protocol simulator stands in for it."
        "$bin/lumenforge-sim" --demo-info || true
    else
        echo "No lumenforge-robot program was found on PATH: signing in will not work."
    fi
fi

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec "$bin/lumenforge-tray" "$@"
fi

# No display: a private one, with a tray host, until Ctrl-C.
pids=()
cleanup() {
    trap - EXIT INT TERM
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill -TERM "${pids[i]}" 2>/dev/null || true
        wait "${pids[i]}" 2>/dev/null || true
    done
    [ -n "${runtime:-}" ] && rm -rf "$runtime"
}
trap cleanup EXIT
trap 'exit 0' INT TERM

runtime=$(mktemp -d)
fifo="$runtime/displayfd"
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$fifo" 2>"$runtime/xvfb.log" &
pids+=($!)
read -r -t 15 display_number <"$fifo" || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$display_number"
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$runtime}"
chmod 700 "$XDG_RUNTIME_DIR" 2>/dev/null || true
export DBUS_SESSION_BUS_ADDRESS=${DBUS_SESSION_BUS_ADDRESS:-disabled:}
echo "Started a private display $DISPLAY (Xvfb)."

trayer --edge top --align left --widthtype pixel --width 200 --height 32 \
    --SetDockType false --SetPartialStrut false >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 1 50); do
    xdotool search --classname '^trayer$' >/dev/null 2>&1 && break
    sleep 0.1
done
sleep 0.3

"$bin/lumenforge-tray" "$@" &
tray_pid=$!
pids+=($tray_pid)

window=""
for _ in $(seq 1 100); do
    window=$(xdotool search --onlyvisible --name '^Lumenforge Connect$' 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    kill -0 "$tray_pid" 2>/dev/null || break
    sleep 0.1
done
if [ -n "$window" ]; then
    sleep 0.5
    shot="$root/$build/lumenforge-main-window.png"
    import -window root "$shot"
    echo "Screenshot of the main window: $shot"
else
    echo "The main window did not appear; see the program's output above." >&2
fi
echo "lumenforge-tray runs on $DISPLAY (pid $tray_pid). Press Ctrl-C to end it."
wait "$tray_pid" || true
