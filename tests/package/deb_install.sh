#!/usr/bin/env bash
# The Debian package installed into this machine with dpkg -i: its files are
# where the autostart entry and the launcher look for them, the installed
# program starts (with --auto-start, as at login) under Xvfb with a tray host
# and ends on SIGTERM, and dpkg -r removes every file again. Needs root; the
# package is removed on every way out, so the machine is left as it was.
# A machine with the package (or any of its files) already there is left
# alone: the test skips.
set -uo pipefail
SKIP=77
pkg=lumenforge-tray
deb="${LF_DEB_BUILD_DIR:?}/lumenforge-tray.deb"
src=${LF_SOURCE_DIR:?}

say() { echo "[deb_install] $*" >&2; }

if [ "$(id -u)" -ne 0 ]; then
    say "SKIP: installing a package needs root (run the suite as root to include this test)"
    exit $SKIP
fi
[ -f "$deb" ] || { say "FAIL: no package at $deb (the test package_deb_build makes it)"; exit 1; }

# One installing test at a time on this machine, whichever build runs it.
exec 9>/run/lock/lumenforge-tray-package-test.lock
flock -w 900 9 || { say "FAIL: another run holds the package test lock"; exit 1; }

installed() {
    [ "$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null)" = "install ok installed" ]
}
status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
if [ -n "$status" ] && [[ "$status" != *" not-installed" ]]; then
    say "SKIP: $pkg is already on this machine ($status); not touching it"
    exit $SKIP
fi
mapfile -t files < <(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print substr($6, 2)}')
[ ${#files[@]} -gt 0 ] || { say "FAIL: cannot list the package's files"; exit 1; }
for f in "${files[@]}"; do
    if [ -e "$f" ] || [ -L "$f" ]; then
        say "SKIP: $f already exists (an installation not made by this package?); not touching it"
        exit $SKIP
    fi
done

# The end-to-end helpers (Xvfb, trayer, start_tray), pointed at the
# installed program below.
LF_BIN_DIR=/usr/bin
source "$src/tests/e2e/tray_common.sh"
# dpkg waits for nobody: retry while another package manager holds its lock.
dpkg_retry() {
    local out status
    for _ in $(seq 1 60); do
        out=$(dpkg "$@" 2>&1)
        status=$?
        if [ $status -ne 0 ] && grep -q 'lock' <<<"$out"; then
            sleep 2
            continue
        fi
        printf '%s\n' "$out" >&2
        return $status
    done
    printf '%s\n' "$out" >&2
    return 1
}
we_installed=""
cleanup() {
    e2e_cleanup
    if [ -n "$we_installed" ]; then
        say "removing $pkg"
        dpkg_retry --purge "$pkg" >/dev/null 2>&1 || say "could not purge $pkg: dpkg --purge $pkg"
    fi
}
trap cleanup EXIT

we_installed=yes
dpkg_retry -i "$deb" || e2e_fail "dpkg -i $deb"
installed || e2e_fail "$pkg is not installed after dpkg -i"

# Every packaged file is there, owned by the package.
for f in "${files[@]}"; do
    [ -e "$f" ] || e2e_fail "$f is missing after dpkg -i"
    [ "$(dpkg-query -S "$f" 2>/dev/null | cut -d: -f1)" = "$pkg" ] || e2e_fail "$f is not owned by $pkg"
done

# The autostart entry compiled into the program runs this absolute path.
program=$(sed -n 's/^Exec=//p' "$src/resources/lumenforge.desktop" |
    grep -o '/[^ "]*/lumenforge-tray')
[ -x "$program" ] || e2e_fail "the autostart entry's $program is not an installed program"
# The launcher runs the bare name from the system's PATH and shows the icon
# from the hicolor theme.
launcher=/usr/share/applications/lumenforge-tray.desktop
exec_name=$(sed -n 's/^Exec=//p' "$launcher")
[ "$(PATH=/usr/local/bin:/usr/bin:/bin command -v "$exec_name")" = /usr/bin/lumenforge-tray ] ||
    e2e_fail "the launcher's Exec=$exec_name does not find /usr/bin/lumenforge-tray"
icon=$(sed -n 's/^Icon=//p' "$launcher")
for size in 16x16 22x22 24x24 32x32 48x48 64x64 128x128 256x256; do
    [ -f "/usr/share/icons/hicolor/$size/apps/$icon.png" ] || e2e_fail "no $size icon $icon"
done
[ -f "/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || e2e_fail "no scalable icon $icon"
grep -q "<launchable type=\"desktop-id\">$(basename "$launcher")</launchable>" \
    /usr/share/metainfo/io.lumenforge.tray.metainfo.xml ||
    e2e_fail "the metainfo file does not launch $(basename "$launcher")"
for binary in /usr/bin/lumenforge-tray /usr/bin/screenshot; do
    if ldd "$binary" | grep -q 'not found'; then
        e2e_fail "$binary lacks libraries: $(ldd "$binary" | grep 'not found')"
    fi
done
man -w lumenforge-tray >/dev/null 2>&1 || e2e_fail "man lumenforge-tray finds no page"

# The installed program runs as the autostart entry starts it.
e2e_start_display
e2e_start_tray_host
TRAY_BIN=$program
start_tray --auto-start
say "the installed $program shows its window and its tray icon"
kill -TERM "$TRAY_PID"
e2e_wait_exit "$TRAY_PID" 10 || e2e_fail "SIGTERM did not end the installed program"
[ "$E2E_STATUS" -eq 0 ] || e2e_fail "SIGTERM: exit status $E2E_STATUS"
e2e_cleanup

# dpkg -r takes every file away again.
dpkg_retry -r "$pkg" || e2e_fail "dpkg -r $pkg"
for f in "${files[@]}"; do
    [ -e "$f" ] && e2e_fail "$f is still there after dpkg -r"
done
installed && e2e_fail "$pkg still installed after dpkg -r"
# Nothing is left for a purge when the package has no configuration files.
if [ -n "$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null)" ]; then
    dpkg_retry --purge "$pkg" || e2e_fail "dpkg --purge $pkg"
fi
we_installed=""
say "PASS: installed, ran and removed $(basename "$(readlink -f "$deb")")"
