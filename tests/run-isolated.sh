#!/usr/bin/env bash
# Runs one test command in a private world: its own HOME, TMPDIR and
# XDG_RUNTIME_DIR, no session bus, offscreen Qt unless the test asks for X.
# Everything it created is removed afterwards; the command's status is kept.
set -u
root=$(mktemp -d "${LF_TEST_ROOT:-/tmp}/lf-test.XXXXXX") || exit 1
mkdir -p "$root/home" "$root/tmp" "$root/run"
chmod 700 "$root/run"
export HOME="$root/home"
export TMPDIR="$root/tmp"
export XDG_RUNTIME_DIR="$root/run"
export XDG_CONFIG_HOME="$HOME/.config"
export DBUS_SESSION_BUS_ADDRESS=disabled:
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
export LF_TEST_ROOT_DIR="$root"
unset DISPLAY WAYLAND_DISPLAY SESSION_MANAGER
"$@"
status=$?
if [ -n "${LF_KEEP_TEST_DIR:-}" ]; then
    echo "test dir kept: $root" >&2
else
    rm -rf "$root"
fi
exit $status
