#!/usr/bin/env bash
# The capture program end to end under Xvfb: a known picture on the root
# window, the countdown, the full-screen capture, a drag or Escape, and what
# comes out on standard output.
#
#   e2e_screenshot.sh select   right click, then a left drag from bottom-right
#                              to top-left over a block: exactly that block
#   e2e_screenshot.sh escape   a drag too small to count, a later drag that no
#                              longer counts, then Escape: no output, status 0
#   e2e_screenshot.sh ratio2   the select drag on a screen with device pixel
#                              ratio 2: the block at full resolution
#   e2e_screenshot.sh stdout-closed
#                              the select drag with standard output closed:
#                              /dev/null takes descriptor 1, the program ends
#   e2e_screenshot.sh full     the select drag with standard output on
#                              /dev/full: a message and a non-zero status
#   e2e_screenshot.sh slow-reader
#                              a drag over a noisy screen whose image is far
#                              larger than a pipe holds, on a pipe nobody reads
#                              yet: the capture leaves the screen while the
#                              write waits, and the whole image arrives later
source "$LF_E2E_LIB"

mode=${1:?mode: select, escape, ratio2, stdout-closed, full or slow-reader}
E2E_NAME="e2e_screenshot_$mode"
work="$TMPDIR/screenshot-e2e"
mkdir -p "$work"
out="$work/stdout"
err="$work/stderr"

# The picture: grey, a red block of 200 x 120 pixels at (200, 150), and a
# neighbour of another colour on each side, so that a selection one pixel
# off picks up a second colour.
BLOCK_X=200 BLOCK_Y=150 BLOCK_W=200 BLOCK_H=120
picture() {
    local x1=$BLOCK_X y1=$BLOCK_Y x2=$((BLOCK_X + BLOCK_W - 1)) y2=$((BLOCK_Y + BLOCK_H - 1))
    convert -size 1280x800 xc:'#808080' \
        -fill '#0000ff' -draw "rectangle $((x1 - 100)),$y1 $((x1 - 1)),$y2" \
        -fill '#00ff00' -draw "rectangle $((x2 + 1)),$y1 $((x2 + 100)),$y2" \
        -fill '#ffff00' -draw "rectangle $x1,$((y1 - 100)) $x2,$((y1 - 1))" \
        -fill '#00ffff' -draw "rectangle $x1,$((y2 + 1)) $x2,$((y2 + 100))" \
        -fill '#ff0000' -draw "rectangle $x1,$y1 $x2,$y2" \
        "$1"
}

# The colour of one pixel of a PNG, as RRGGBB.
pixel() {
    convert "$1" -depth 8 -format "%[hex:p{$2,$3}]" info: | cut -c1-6
}

# A visible window of the program of the given size in screen pixels (as
# WxH), printed as its id.
program_window() {
    local size=$1 id
    for id in $(xdotool search --onlyvisible --classname '^screenshot$' 2>/dev/null); do
        if [ "$(xwininfo -id "$id" 2>/dev/null |
            awk '/^ *Width:/ { w = $2 } /^ *Height:/ { h = $2 } END { print w "x" h }')" = "$size" ]; then
            echo "$id"
            return 0
        fi
    done
    return 1
}

# Whether the screen shows red digits where the countdown window is (its
# translucent background shows black without a compositor).
countdown_shows_digits() {
    local id reds WINDOW X Y WIDTH HEIGHT SCREEN
    id=$(program_window 250x250) || return 1
    eval "$(xdotool getwindowgeometry --shell "$id")"
    e2e_screenshot "$work/countdown.png"
    reds=$(convert "$work/countdown.png" -crop "250x250+$X+$Y" +repage \
        -fill black +opaque '#ff0000' -fill white -opaque '#ff0000' \
        -format '%[fx:int(mean*w*h+0.5)]' info:)
    [ "$reds" -gt 500 ]
}

e2e_start_display
if [ "$mode" = slow-reader ]; then
    convert -size 1280x800 xc: +noise Random "$work/picture.png"
else
    picture "$work/picture.png"
fi
# display sets the root window's background and exits (with status 1 here).
display -window root "$work/picture.png" 2>/dev/null
e2e_screenshot "$work/root.png"
if [ "$mode" != slow-reader ]; then
    [ "$(pixel "$work/root.png" $BLOCK_X $BLOCK_Y)" = FF0000 ] ||
        e2e_fail "could not put the picture on the root window"
fi

scale_env=()
[ "$mode" = ratio2 ] && scale_env=(QT_SCALE_FACTOR=2)
case "$mode" in
stdout-closed)
    "$LF_BIN_DIR/screenshot" >&- 2>"$err" &
    SHOT=$!
    E2E_PIDS+=("$SHOT")
    ;;
full)
    e2e_spawn SHOT "$LF_BIN_DIR/screenshot" >/dev/full 2>"$err"
    ;;
slow-reader)
    # A pipe whose only reader, for now, is this script, which does not read.
    pipe="$work/stdout.fifo"
    mkfifo "$pipe"
    exec 7<>"$pipe"
    e2e_spawn SHOT "$LF_BIN_DIR/screenshot" >"$pipe" 2>"$err"
    ;;
*)
    e2e_spawn SHOT env "${scale_env[@]}" "$LF_BIN_DIR/screenshot" >"$out" 2>"$err"
    ;;
esac

if [ "$mode" = select ]; then
    # The countdown: a small window of red digits, gone before the capture
    # (it overlaps the block, so a capture that caught it would show).
    e2e_wait_for 10 program_window 250x250 || e2e_fail "no countdown window"
    [ "$(xdotool getwindowname "$(program_window 250x250)")" = LUMENFORGE ] ||
        e2e_fail "the countdown window is not titled LUMENFORGE"
    e2e_wait_for 5 countdown_shows_digits || e2e_fail "no red digits in the countdown window"
fi

e2e_wait_for 30 program_window 1280x800 || e2e_fail "the capture never covered the screen"
overlay=$(program_window 1280x800)
e2e_log "capture shown in window $overlay"

# From now on the root window is magenta: whatever shows the old picture is
# the capture, and it must cover the whole screen.
convert -size 1280x800 xc:'#ff00ff' "$work/magenta.png"
display -window root "$work/magenta.png" 2>/dev/null
e2e_wait_for 5 bash -c "xdotool search --onlyvisible --name '^LUMENFORGE\$' | grep -q . && exit 1; exit 0" ||
    e2e_fail "the countdown window is still visible"

if [ "$mode" = stdout-closed ]; then
    target=$(readlink "/proc/$SHOT/fd/1")
    [ "$target" = /dev/null ] || e2e_fail "descriptor 1 is $target, not /dev/null"
fi

case "$mode" in
slow-reader)
    xdotool mousemove 1270 790 mousedown 1 mousemove 600 400 mousemove 10 10 mouseup 1
    e2e_wait_for 10 bash -c "! xdotool search --onlyvisible --classname '^screenshot\$' | grep -q ." ||
        e2e_fail "the capture stayed on the screen while the image waited to be read"
    e2e_alive "$SHOT" || e2e_fail "screenshot ended before its image was read"
    cat "$pipe" >"$out" 7<&- &
    reader=$!
    exec 7<&-
    ;;
select | ratio2 | stdout-closed | full)
    if [ "$mode" = select ]; then
        # A right click shows the rubber band but sets no origin.
        xdotool mousemove 700 500 mousedown 3 mousemove 650 450 mouseup 3
    fi
    xdotool mousemove $((BLOCK_X + BLOCK_W)) $((BLOCK_Y + BLOCK_H)) mousedown 1 \
        mousemove 350 230 mousemove 250 180
    e2e_screenshot "$work/overlay.png"
    [ "$(pixel "$work/overlay.png" 1270 790)" = 808080 ] ||
        e2e_fail "the capture does not cover the bottom-right corner of the screen"
    [ "$(pixel "$work/overlay.png" 5 5)" = 808080 ] ||
        e2e_fail "the capture does not cover the top-left corner of the screen"
    xdotool mousemove $BLOCK_X $BLOCK_Y mouseup 1
    ;;
escape)
    # 15 x 10 pixels: ignored, and the end point stays set, so the large drag
    # after it no longer selects anything.
    xdotool mousemove 500 400 mousedown 1 mousemove 510 405 mousemove 515 410 mouseup 1
    xdotool mousemove 300 300 mousedown 1 mousemove 450 450 mousemove 600 600 mouseup 1
    xdotool windowfocus --sync "$overlay"
    xdotool key Escape
    ;;
*)
    e2e_fail "unknown mode $mode"
    ;;
esac

e2e_wait_exit "$SHOT" 20 || e2e_fail "screenshot did not exit"
if [ "$mode" = full ]; then
    [ "$E2E_STATUS" -ne 0 ] || e2e_fail "exit status 0 after a failed write"
    grep -q 'could not write the image' "$err" || e2e_fail "no message about the failed write"
    e2e_log "PASS: status $E2E_STATUS and a message after a failed write"
    exit 0
fi
[ "$E2E_STATUS" -eq 0 ] || e2e_fail "exit status $E2E_STATUS"
if [ -s "$err" ]; then
    e2e_log "standard error of screenshot (from the toolkit):"
    sed 's/^/    /' "$err" >&2
fi
if [ "$mode" = stdout-closed ]; then
    e2e_log "PASS: standard output closed, status 0"
    exit 0
fi
if [ "$mode" = slow-reader ]; then
    wait "$reader"
    base64 -d "$out" >"$work/selection.png" || e2e_fail "the output does not decode"
    size=$(identify -format '%wx%h' "$work/selection.png")
    [ "$size" = 1260x780 ] || e2e_fail "selection is $size, not 1260x780"
    e2e_log "PASS: $(wc -c <"$out") bytes through a slow reader, window gone first"
    exit 0
fi

if [ "$mode" = escape ]; then
    [ ! -s "$out" ] || e2e_fail "output after Escape: $(head -c 80 "$out")"
    e2e_log "PASS: no output, status 0"
    exit 0
fi

[ -s "$out" ] || e2e_fail "no output"
[ "$(wc -l <"$out")" -eq 0 ] || e2e_fail "the output holds a line break"
! LC_ALL=C grep -q '[^A-Za-z0-9+/=]' "$out" || e2e_fail "the output is not plain Base64"
[ $(($(wc -c <"$out") % 4)) -eq 0 ] || e2e_fail "the Base64 text is not padded"
base64 -d "$out" >"$work/selection.png" || e2e_fail "the output does not decode"
[ "$(identify -format '%m' "$work/selection.png")" = PNG ] || e2e_fail "the output is not a PNG"

size=$(identify -format '%wx%h' "$work/selection.png")
colours=$(identify -format '%k' "$work/selection.png")
colour=$(pixel "$work/selection.png" 0 0)
e2e_log "selection: $size, $colours colour(s), first pixel $colour"
[ "$size" = "${BLOCK_W}x${BLOCK_H}" ] || e2e_fail "selection is $size, not ${BLOCK_W}x${BLOCK_H}"
[ "$colours" = 1 ] && [ "$colour" = FF0000 ] || e2e_fail "selection is not just the red block"
e2e_log "PASS"
