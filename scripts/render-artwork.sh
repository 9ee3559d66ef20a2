#!/usr/bin/env bash
# Renders the SVG sources in resources/src/ into the images compiled into the
# program (resources/images/) and the hicolor program icons (resources/icons/).
# Works on the checkout it lives in, from any directory. Needs rsvg-convert
# (librsvg2-bin) and ImageMagick; uses optipng when it is installed. Safe to run again: every
# output is rewritten from its source and nothing else is touched.
set -euo pipefail
cd "$(dirname "$0")/.."

src=resources/src
img=resources/images
icons=resources/icons

for tool in rsvg-convert convert; do
    command -v "$tool" >/dev/null || { echo "render-artwork: $tool not found" >&2; exit 1; }
done
[ -f "$src/lumenforge.svg" ] || { echo "render-artwork: $src/lumenforge.svg not found" >&2; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

optimise() {
    if command -v optipng >/dev/null; then
        optipng -quiet -strip all -o7 "$1"
    fi
}

# render SVG OUT WIDTH HEIGHT
render() {
    mkdir -p "$(dirname "$2")"
    rsvg-convert --format=png --width="$3" --height="$4" --output="$2" "$1"
    optimise "$2"
}

mkdir -p "$img"

# The mark: tray and window icon.
render "$src/lumenforge.svg" "$img/lumenforge.png" 256 256

# Logos with the wordmark.
render "$src/lumenforge-logo-alt.svg" "$img/lumenforge-logo-alt.png" 240 64
render "$src/lumenforge-logo.svg" "$img/lumenforge-logo.png" 240 64

# Buttons and tool icons.
render "$src/add_icon.svg" "$img/add_icon_24x24.png" 24 24
render "$src/minimize_icon.svg" "$img/minimize_icon_24x24.png" 24 24
render "$src/maximize_icon.svg" "$img/maximize_icon_24x24.png" 24 24
render "$src/close_icon.svg" "$img/close_icon_24x24.png" 24 24
render "$src/robot_icon.svg" "$img/robot_icon.png" 24 24
render "$src/robot_offline.svg" "$img/robot_offline.png" 160 160
render "$src/search_icon.svg" "$img/search_icon.png" 16 16
render "$src/match.svg" "$img/match.png" 16 16
render "$src/case.svg" "$img/case.png" 16 16
render "$src/trash_icon.svg" "$img/trash_icon.png" 20 20
render "$src/lock.svg" "$img/lock.png" 32 32
render "$src/error.svg" "$img/error.png" 32 32
render "$src/info.svg" "$img/info.png" 32 32
render "$src/warning.svg" "$img/warning.png" 32 32

# Spinner: 12 frames, the arc turned 30 degrees a frame, 70 ms each, looping.
# A GIF has 1-bit transparency, so each frame is flattened onto the grey of a
# busy button (#8e9297).
frames=()
for i in $(seq 0 11); do
    angle=$((i * 30))
    sed "s/rotate(0 8 8)/rotate($angle 8 8)/" "$src/loading.svg" >"$tmp/loading-$i.svg"
    rsvg-convert --format=png --width=16 --height=16 --output="$tmp/loading-$i.png" "$tmp/loading-$i.svg"
    frames+=("$tmp/loading-$i.png")
done
convert -delay 7 -loop 0 "${frames[@]}" -background '#8e9297' -alpha remove -alpha off \
    "$img/loading.gif"

# Program icon for the hicolor theme; 16 to 24 px use the hand-hinted marks.
render "$src/lumenforge-16.svg" "$icons/16/lumenforge-tray.png" 16 16
for size in 22 24; do
    render "$src/lumenforge-24.svg" "$icons/$size/lumenforge-tray.png" "$size" "$size"
done
for size in 32 48 64 128 256; do
    render "$src/lumenforge.svg" "$icons/$size/lumenforge-tray.png" "$size" "$size"
done

echo "render-artwork: done"
