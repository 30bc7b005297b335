#!/usr/bin/env bash
# Starts the real pointlens on a virtual X display large enough for 2x, with --go; once the body
# shows, pauses with Space and grabs the held picture. Then Ctrl+Plus must show that same picture
# at 2x, each pixel a 2 x 2 square, pixel for pixel on the screen; Ctrl+0 must show it at 1x again
# exactly as before. Closes the window and checks that the program ended with status 0. Every
# wait is a bounded poll on what the display shows.
# Usage: zoom_smoke_test.sh PATH-TO-POINTLENS SOURCE-ROOT
set -euo pipefail

source "$(dirname "$0")/../../tools/window-driver.sh"
# Large enough for the window at 2x.
export VIRTUAL_DISPLAY_SCREEN=1920x1200x24
begin_smoke_test "$0" "$@"
cp "$root/assets/Lens.bmp" "$root/assets/Body.bmp" "$work/"

# notice_gone: the corner where the window shows its brief notices ("Paused") is black again, so
# that the grabs below hold the picture alone. Nothing else of this frame reaches that corner.
notice_gone() {
  local colours
  colours=$(import -window "$window" -crop "100x24+8+$((menu_height + 8))" +repage \
    -format '%k' info:)
  [ "$colours" = 1 ]
}

# image_area_is WIDTH HEIGHT: the window's area below the menu bar has that size.
image_area_is() {
  local WINDOW X Y WIDTH HEIGHT SCREEN
  eval "$(xdotool getwindowgeometry --shell "$window")"
  [ "$WIDTH" -eq "$1" ] && [ "$((HEIGHT - menu_height))" -eq "$2" ]
}

# grab_area WIDTH HEIGHT FILE: the image area of that size as the screen shows it, as a PNG.
grab_area() {
  import -window "$window" -crop "${1}x${2}+0+${menu_height}" +repage "$3"
}

# differing_pixels A B: how many pixels of the two pictures differ.
differing_pixels() {
  compare -metric AE "$1" "$2" null: 2>&1 || true
}

cd "$work"
start_program "$program" --go
wait_for_window 30 || fail "pointlens showed no window within 30 s"
poll 10 title_is_not_empty || fail "--go did not start a run within 10 s"
poll 10 body_shows || fail "the body never showed"
focus_window || fail "could not give the window the keyboard focus"
xdotool key space
poll 10 holds_still || fail "the frame did not hold still after Space"
poll 10 notice_gone || fail "the notice after Space did not go"
grab_area "$image_width" "$image_height" "$work/one.png"
convert "$work/one.png" -scale 200% "$work/one-doubled.png"

xdotool key ctrl+plus
poll 10 image_area_is $((2 * image_width)) $((2 * image_height)) ||
  fail "Ctrl+Plus did not make the image area twice as large"
# shows_doubled: the screen shows the 1x picture doubled; a loaded machine may take a while to
# repaint the grown window, so this is polled like every other wait.
shows_doubled() {
  grab_area $((2 * image_width)) $((2 * image_height)) "$work/two.png"
  differing=$(differing_pixels "$work/one-doubled.png" "$work/two.png")
  [ "$differing" = 0 ]
}
poll 10 holds_still || fail "the 2x picture did not hold still"
poll 10 shows_doubled ||
  fail "the 2x picture differs from the 1x one doubled in $differing pixels"
echo "2x: the held picture doubled, pixel for pixel"

xdotool key ctrl+0
poll 10 image_area_is "$image_width" "$image_height" ||
  fail "Ctrl+0 did not bring the designed image area back"
poll 10 holds_still || fail "the 1x picture did not hold still"
shows_single() {
  grab_area "$image_width" "$image_height" "$work/again.png"
  differing=$(differing_pixels "$work/one.png" "$work/again.png")
  [ "$differing" = 0 ]
}
poll 10 shows_single || fail "back at 1x the picture differs in $differing pixels"
echo "1x again: the held picture as before"

close_program 30 || fail "pointlens did not end within 30 s of closing its window"
[ "$program_status" -eq 0 ] || fail "pointlens exited with status $program_status"
echo "zoom smoke test passed"
