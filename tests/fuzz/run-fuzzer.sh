#!/usr/bin/env bash
# run-fuzzer.sh <fuzzer> <seed-dir> <runs>
# New inputs go to a scratch corpus under TMPDIR; the seeds in the repository
# are only read. A crash leaves its reproducer in the scratch folder's parent
# and fails the test. The random seed is fixed (LF_FUZZ_SEED, default 1) so
# that a test run is repeatable; set another seed to explore further.
set -u
fuzzer=$1 seeds=$2 runs=$3
work="${TMPDIR:-/tmp}/fuzz-corpus"
mkdir -p "$work"
cd "${TMPDIR:-/tmp}" || exit 1
if "$fuzzer" -help=1 2>&1 | grep -q 'Usage:'; then
    exec "$fuzzer" -seed="${LF_FUZZ_SEED:-1}" -runs="$runs" -max_len=8192 -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 "$work" "$seeds"
fi
exec "$fuzzer" "$seeds"
