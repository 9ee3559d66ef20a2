#!/usr/bin/env bash
# build-deb.sh [BUILD_DIR]
# Builds lumenforge-tray and screenshot in a Release build of their own
# (build/deb unless named) with Debian's build flags and packs them with
# `cpack -G DEB` into BUILD_DIR/lumenforge-tray_<version>_<arch>.deb. The last
# line of its output is the package's path. Needs dpkg-dev (dpkg-buildflags,
# dpkg-shlibdeps) besides the build packages of scripts/install-deps.sh.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$src/build/deb}
jobs=${LF_BUILD_JOBS:-2}

# The flags Debian builds its packages with: optimisation, the stack
# protector, fortified libc functions, position-independent executables,
# read-only relocations bound at start-up. Given on every run, so that a
# reused build folder gets them too. Only the libraries the programs use
# become dependencies (--as-needed).
cd "$src"
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DLF_BUILD_TESTS=OFF -DLF_BUILD_BENCH=OFF \
    -DCMAKE_C_FLAGS="$CPPFLAGS $CFLAGS" -DCMAKE_CXX_FLAGS="$CPPFLAGS $CXXFLAGS" \
    -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS -Wl,--as-needed" >/dev/null
cmake --build "$build" -j "$jobs"
log="$build/cpack.log"
if ! (cd "$build" && cpack -G DEB) >"$log" 2>&1; then
    cat "$log" >&2
    echo "build-deb.sh: cpack failed" >&2
    exit 1
fi
deb=$(sed -n 's/^CPack: - package: \(.*\.deb\) generated\.$/\1/p' "$log" | tail -n 1)
[ -n "$deb" ] && [ -f "$deb" ] || { cat "$log" >&2; echo "build-deb.sh: no package" >&2; exit 1; }
echo "$deb"
