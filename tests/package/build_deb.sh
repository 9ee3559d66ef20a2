#!/usr/bin/env bash
# The Debian package: built with CPack from a Release build of its own, then
# checked without installing it. Its desktop entry and AppStream file
# validate cleanly, lintian finds neither errors nor warnings, the run-time
# dependencies were computed from the binaries, and it holds the files the
# autostart entry and the launcher refer to. The package is left at
# $LF_DEB_BUILD_DIR/lumenforge-tray.deb for deb_install.sh.
set -euo pipefail
src=${LF_SOURCE_DIR:?}
build=${LF_DEB_BUILD_DIR:?}

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

for tool in cpack dpkg-deb dpkg-shlibdeps dpkg-buildflags lintian desktop-file-validate \
    appstreamcli; do
    command -v "$tool" >/dev/null ||
        fail "$tool is missing (bash scripts/install-deps.sh --test installs it)"
done

# Clean means no output at all: desktop-file-validate exits 0 on warnings
# and hints too, and appstreamcli --strict fails on anything above pedantic.
validate_desktop() {
    local out
    out=$(desktop-file-validate "$1" 2>&1) || fail "desktop-file-validate: $out"
    [ -z "$out" ] || fail "desktop-file-validate is not clean: $out"
}
validate_desktop "$src/resources/share/lumenforge-tray.desktop"
appstreamcli validate --no-net --strict --explain \
    "$src/resources/share/io.lumenforge.tray.metainfo.xml" ||
    fail "appstreamcli validate"

# A ccache directory handed in from the real home is reused: the isolated
# HOME would start an empty cache every run.
[ -n "${LF_CCACHE_DIR:-}" ] && export CCACHE_DIR="$LF_CCACHE_DIR"
start=$SECONDS
deb=$(bash "$src/scripts/build-deb.sh" "$build" | tail -n 1)
echo "package built in $((SECONDS - start)) s: $deb"

# The name: lumenforge-tray_<version>_<architecture>.deb, version and
# architecture as the control file says.
version=$(dpkg-deb -f "$deb" Version)
arch=$(dpkg --print-architecture)
[ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "architecture is not $arch"
[ "$(basename "$deb")" = "lumenforge-tray_${version}_${arch}.deb" ] ||
    fail "unexpected file name $(basename "$deb") for version $version"

# Dependencies computed by dpkg-shlibdeps: the libraries the programs link.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for lib in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libyaml-cpp0.7; do
    [[ ", $depends," == *", $lib "* ]] || fail "Depends lacks $lib"
done

# The files: every one that should be there and nothing else.
root="$TMPDIR/root"
dpkg-deb -x "$deb" "$root"
expected=(
    usr/bin/lumenforge-tray
    usr/bin/screenshot
    usr/share/applications/lumenforge-tray.desktop
    usr/share/metainfo/io.lumenforge.tray.metainfo.xml
    usr/share/doc/lumenforge-tray/copyright
    usr/share/doc/lumenforge-tray/changelog.gz
    usr/share/man/man1/lumenforge-tray.1.gz
    usr/share/man/man1/screenshot.1.gz
    usr/share/icons/hicolor/scalable/apps/lumenforge-tray.svg
)
for size in 16 22 24 32 48 64 128 256; do
    expected+=("usr/share/icons/hicolor/${size}x${size}/apps/lumenforge-tray.png")
done
diff -u <(printf '%s\n' "${expected[@]}" | sort) \
    <(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | sort) ||
    fail "the package's files differ from the expected list (- expected, + packaged)"
for size in 16 22 24 32 48 64 128 256; do
    png="$root/usr/share/icons/hicolor/${size}x${size}/apps/lumenforge-tray.png"
    [ "$(identify -format '%wx%h' "$png")" = "${size}x${size}" ] ||
        fail "icon in ${size}x${size} is $(identify -format '%wx%h' "$png")"
done

# The autostart entry compiled into the program runs an absolute path: the
# package must put the program there. The launcher runs the bare name from
# the system's PATH and shows the icon from the hicolor theme.
autostart_exec=$(sed -n 's/^Exec=//p' "$src/resources/lumenforge.desktop")
program=$(grep -o '/[^ "]*/lumenforge-tray' <<<"$autostart_exec") ||
    fail "no absolute program path in the autostart entry's Exec=$autostart_exec"
[ -x "$root$program" ] || fail "the autostart entry runs $program, which the package lacks"
launcher="$root/usr/share/applications/lumenforge-tray.desktop"
[ "$(sed -n 's/^Exec=//p' "$launcher")" = lumenforge-tray ] || fail "launcher Exec"
[ "$(sed -n 's/^Icon=//p' "$launcher")" = lumenforge-tray ] || fail "launcher Icon"
validate_desktop "$launcher"
appstreamcli validate-tree --no-net --strict --explain "$root" || fail "appstreamcli validate-tree"

# lintian: no errors and no warnings; informational tags are shown.
status=0
report=$(lintian --display-info --fail-on error,warning "$deb" 2>&1) || status=$?
grep -v '^running with root privileges' <<<"$report" || true
[ "$status" -eq 0 ] || fail "lintian reports errors or warnings (status $status)"

ln -sf "$deb" "$build/lumenforge-tray.deb"
echo "PASS: $deb"
