#!/usr/bin/env bash
# install-deps.sh [--test]
# Installs the Debian 12 packages needed to build and run lumenforge-tray
# (and, with --test, to run its test suite). Quiet when everything is there.
set -euo pipefail

packages=(
    build-essential cmake ninja-build ccache pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev libxcb1-dev
    # Qt Linguist's lupdate and lrelease, and their CMake functions.
    qt6-tools-dev qt6-l10n-tools
    libyaml-cpp-dev libhowardhinnant-date-dev
    fonts-dejavu-core
    # Qt's own texts (context menus, standard buttons) in the user's language.
    qt6-translations-l10n
    # A private display for machines without one, and its screenshot.
    xvfb xauth trayer x11-utils xdotool imagemagick
)
if [ "${1:-}" = "--test" ]; then
    # python3-yaml: an independent YAML 1.1 reader for the credentials file.
    packages+=(x11-apps xclip clang libclang-rt-14-dev python3-yaml)
    # A headless Wayland desktop whose tray is a StatusNotifierItem host.
    packages+=(sway waybar grim qt6-wayland libwayland-dev)
    # The Debian package's build and checks; the format and static checks.
    packages+=(dpkg-dev lintian desktop-file-utils appstream clang-format clang-tidy)
    # The window as a screen reader sees it: a private session bus, the
    # accessibility bus and registry, and Python's AT-SPI client.
    packages+=(dbus-daemon at-spi2-core python3-pyatspi)
fi

missing=()
for pkg in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
    [ "$status" = "install ok installed" ] || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "Please run as root or install sudo." >&2; exit 1; }
    sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
