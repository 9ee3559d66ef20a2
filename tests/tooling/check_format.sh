#!/usr/bin/env bash
# Every C++ source and header of the repository is formatted as .clang-format
# says: clang-format changes nothing. Prints what it would change.
set -euo pipefail
src=${LF_SOURCE_DIR:?}
cd "$src"
command -v clang-format >/dev/null ||
    { echo "FAIL: clang-format is missing (bash scripts/install-deps.sh --test installs it)" >&2; exit 1; }

# The files git knows or would add; outside a git checkout, all but build output.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h')
else
    mapfile -t files < <(find . -path ./build -prune -o -path './build-*' -prune -o \
        -type f \( -name '*.cpp' -o -name '*.h' \) -print | sed 's|^\./||' | sort)
fi
[ ${#files[@]} -gt 0 ] || { echo "FAIL: no sources found under $src" >&2; exit 1; }

if ! clang-format --dry-run --Werror "${files[@]}"; then
    echo "FAIL: files above are not formatted; run: clang-format -i <file>" >&2
    exit 1
fi
echo "PASS: ${#files[@]} files formatted ($(clang-format --version))"
