#!/usr/bin/env bash
# Renders the SVG sources in resources/src/ into the images compiled into the
# program (resources/images/) and the hicolor program icons (resources/icons/).
# Every image compiled in also gets NAME@2x and NAME@3x renderings at twice and
# three times its size, which Qt uses on screens of that device pixel ratio.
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

# The pixel ratios rendered beside each image: NAME.png, NAME@2x.png, NAME@3x.png.
scales=(1 2 3)

# at_scale NAME.EXT N: the file name for pixel ratio N.
at_scale() {
    if [ "$2" = 1 ]; then
        echo "$1"
    else
        echo "${1%.*}@$2x.${1##*.}"
    fi
}

# render_scaled SVG NAME WIDTH HEIGHT: NAME at its size in images/ and at each
# pixel ratio above it.
render_scaled() {
    local n
    for n in "${scales[@]}"; do
        render "$1" "$img/$(at_scale "$2" "$n")" $(($3 * n)) $(($4 * n))
    done
}

mkdir -p "$img"

# The mark: tray and window icon.
render_scaled "$src/lumenforge.svg" lumenforge.png 256 256

# Logos with the wordmark.
render_scaled "$src/lumenforge-logo-alt.svg" lumenforge-logo-alt.png 240 64
render_scaled "$src/lumenforge-logo.svg" lumenforge-logo.png 240 64

# Buttons and tool icons.
render_scaled "$src/add_icon.svg" add_icon_24x24.png 24 24
render_scaled "$src/minimize_icon.svg" minimize_icon_24x24.png 24 24
render_scaled "$src/maximize_icon.svg" maximize_icon_24x24.png 24 24
render_scaled "$src/close_icon.svg" close_icon_24x24.png 24 24
render_scaled "$src/robot_icon.svg" robot_icon.png 24 24
render_scaled "$src/robot_offline.svg" robot_offline.png 160 160
render_scaled "$src/search_icon.svg" search_icon.png 16 16
render_scaled "$src/match.svg" match.png 16 16
render_scaled "$src/case.svg" case.png 16 16
render_scaled "$src/trash_icon.svg" trash_icon.png 20 20
render_scaled "$src/lock.svg" lock.png 32 32
render_scaled "$src/error.svg" error.png 32 32
render_scaled "$src/info.svg" info.png 32 32
render_scaled "$src/warning.svg" warning.png 32 32

# Spinner: 12 frames, the arc turned 30 degrees a frame, 70 ms each, looping.
# A GIF has 1-bit transparency, so each frame is flattened onto the grey of a
# busy button (#8e9297). 16 px, and 32 and 48 px for the higher pixel ratios.
for i in $(seq 0 11); do
    sed "s/rotate(0 8 8)/rotate($((i * 30)) 8 8)/" "$src/loading.svg" >"$tmp/loading-$i.svg"
done
for n in "${scales[@]}"; do
    frames=()
    for i in $(seq 0 11); do
        rsvg-convert --format=png --width=$((16 * n)) --height=$((16 * n)) \
            --output="$tmp/loading-$i-$n.png" "$tmp/loading-$i.svg"
        frames+=("$tmp/loading-$i-$n.png")
    done
    convert -delay 7 -loop 0 "${frames[@]}" -background '#8e9297' -alpha remove -alpha off \
        "$img/$(at_scale loading.gif "$n")"
done

# Program icon for the hicolor theme; 16 to 24 px use the hand-hinted marks.
render "$src/lumenforge-16.svg" "$icons/16/lumenforge-tray.png" 16 16
for size in 22 24; do
    render "$src/lumenforge-24.svg" "$icons/$size/lumenforge-tray.png" "$size" "$size"
done
for size in 32 48 64 128 256; do
    render "$src/lumenforge.svg" "$icons/$size/lumenforge-tray.png" "$size" "$size"
done

# The tray and window icon at 16 to 48 px takes the hicolor icons above; at the
# higher pixel ratios each size gets its own rendering, from the hinted mark
# where it is that small and from the full mark otherwise.
mark_for() {
    if [ "$1" -le 16 ]; then
        echo "$src/lumenforge-16.svg"
    elif [ "$1" -le 24 ]; then
        echo "$src/lumenforge-24.svg"
    else
        echo "$src/lumenforge.svg"
    fi
}
for size in 16 22 24 32 48; do
    for n in "${scales[@]:1}"; do
        px=$((size * n))
        render "$(mark_for "$px")" "$img/lumenforge_$size@${n}x.png" "$px" "$px"
    done
done

echo "render-artwork: done"
