#!/usr/bin/env bash
# Installs what the tests need, builds everything with clang (so that the fuzz
# targets are real libFuzzer binaries) under AddressSanitizer, LeakSanitizer
# and UndefinedBehaviorSanitizer, and runs the whole suite through CTest.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh --test

build=${LF_TEST_BUILD_DIR:-build/test}
cmake -S . -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DLF_FUZZ=ON -DLF_SANITIZE=ON -DLF_WERROR=ON >/dev/null
cmake --build "$build" -j "$(nproc)"
ctest --test-dir "$build" --output-on-failure -j 2 --timeout 600
