#!/usr/bin/env bash
# Runs the start-up benchmark on a private Xvfb display with a tray host.
#   bench/startup/run.sh BUILD_DIR [ROUNDS] [STORED_WORKSPACES[,...]] [TIMEOUT_S]
set -u
build=${1:?build directory}
rounds=${2:-15}
stored=${3:-10}
timeout_s=${4:-15}
export LF_E2E_LIB="$(dirname "$0")/../../tests/e2e/lib.sh"
tmp=$(mktemp -d)
export TMPDIR=$tmp HOME=$tmp
source "$LF_E2E_LIB"
trap 'e2e_cleanup; rm -rf "$tmp"' EXIT
e2e_start_display
e2e_start_tray_host
"$build/bin/bench_startup" "$build/bin/lumenforge-tray" \
    "$build/bin/bench_minimal_window" "$rounds" "$stored" "$timeout_s"
