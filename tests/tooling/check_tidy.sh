#!/usr/bin/env bash
# clang-tidy with the repository's .clang-tidy over the programs' own sources
# (not the tests, benchmarks or generated files), using the build's
# compile_commands.json. Any finding fails (WarningsAsErrors).
set -euo pipefail
src=${LF_SOURCE_DIR:?}
build=${LF_BUILD_DIR:?}
jobs=${LF_TIDY_JOBS:-2}
dirs='base|app|connect|process|store|widgets|screenshot|tools'
# LF_TIDY_FILES narrows the run to the sources whose path matches a regex
# after the source folder, e.g. lineparser.
only=${LF_TIDY_FILES:-}

for tool in clang-tidy run-clang-tidy; do
    command -v "$tool" >/dev/null ||
        { echo "FAIL: $tool is missing (bash scripts/install-deps.sh --test installs clang-tidy)" >&2; exit 1; }
done
[ -f "$build/compile_commands.json" ] ||
    { echo "FAIL: no $build/compile_commands.json (configure the build first)" >&2; exit 1; }

start=$SECONDS
log="$TMPDIR/clang-tidy.log"
status=0
# The file list is a regex on absolute paths: the source folders, not the
# build folder inside the source tree (its moc and uic output).
run-clang-tidy -p "$build" -j "$jobs" -quiet \
    -header-filter="^$src/($dirs)/" "^$src/($dirs)/.*${only}.*\\.cpp\$" >"$log" 2>&1 || status=$?
files=$(grep -c '^clang-tidy' "$log" || true)
# The invocation lines and clang-tidy's counts of suppressed warnings (in
# system headers) are noise; the findings stay.
sed 's/\x1b\[[0-9;]*m//g' "$log" |
    grep -v -e '^clang-tidy' -e '^[0-9]* warnings\? generated\.$' -e '^Suppressed [0-9]* warnings' \
        -e '^Use -header-filter' -e '^[0-9]* warnings\? treated as errors\?$' || true
echo "clang-tidy: $files files in $((SECONDS - start)) s with $jobs jobs"
if [ "$status" -ne 0 ] || grep -q -e 'warning:' -e 'error:' "$log"; then
    echo "FAIL: clang-tidy found problems (see above)" >&2
    exit 1
fi
[ "$files" -gt 0 ] || { echo "FAIL: clang-tidy checked no file" >&2; exit 1; }
echo "PASS"
