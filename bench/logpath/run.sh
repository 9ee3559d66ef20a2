#!/usr/bin/env bash
# Runs the log path benchmark on a private Xvfb display.
#   bench/logpath/run.sh BUILD_DIR [LINES] [ROUNDS]
set -u
build=${1:?build directory}
shift
export LF_E2E_LIB="$(dirname "$0")/../../tests/e2e/lib.sh"
tmp=$(mktemp -d)
export TMPDIR=$tmp HOME=$tmp XDG_RUNTIME_DIR=$tmp/runtime
mkdir -m 0700 "$XDG_RUNTIME_DIR"
source "$LF_E2E_LIB"
trap 'e2e_cleanup; rm -rf "$tmp"' EXIT
e2e_start_display
"$build/bin/bench_logpath" "$@"
