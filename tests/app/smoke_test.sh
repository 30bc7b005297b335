#!/usr/bin/env bash
# Starts the real pointlens on a virtual X display, in a fresh folder holding the shipped
# pictures, and checks what the screen shows: an empty title and the "Choose Go to start" hint in
# the top-left corner before Go, the corner black again and the run's title after
# it; the lens at the centre and lensed body pixels around it; the red ring disc once Circle is
# on; and, after Circle, Images and Lens are switched off, an image area that is entirely black,
# with nothing left over from the frames before. Then closes the window and checks that the
# program ended with status 0.
#
# Every step waits on what the display shows (window mapped, title set, menu open or closed,
# pixels present) with a bounded poll, never on a fixed sleep.
# Usage: smoke_test.sh PATH-TO-POINTLENS SOURCE-ROOT [FOLDER-WITH-PICTURES]
# Without the third argument it starts in a fresh folder with a copy of the shipped pictures.
set -euo pipefail

source "$(dirname "$0")/../../tools/window-driver.sh"
begin_smoke_test "$0" "$@"
pictures=${more_arguments[0]:-}
if [ -z "$pictures" ]; then
  pictures=$work/pictures
  mkdir "$pictures"
  cp "$root/assets/Lens.bmp" "$root/assets/Body.bmp" "$pictures/"
fi
pictures=$(realpath "$pictures")

# screen_shows KIND: grabs the image area from the screen and checks it; keeps the last grab and
# its verdict for the failure message.
grabs=0
screen_shows() {
  grabs=$((grabs + 1))
  grab_image "$work/image.rgb"
  last_verdict=$(check_image "$1" "$work/image.rgb") && return 0
  return 1
}

# wait_until_screen_shows KIND SECONDS WHAT
wait_until_screen_shows() {
  grabs=0
  last_verdict=
  if ! poll "$2" screen_shows "$1"; then
    fail "$3 (last of $grabs grabs: $last_verdict)"
  fi
  echo "$1: $last_verdict, after $grabs grabs"
}

cd "$pictures"
start_program "$program"
wait_for_window 30 || fail "pointlens showed no window within 30 s"
title=$(window_title)
echo "window $window at $window_x,$window_y size ${window_width}x${window_height}, title \"$title\""
[ -z "$title" ] || fail "the title bar was not empty before Go"
# corner_colours: how many colours the corner where the window shows its notices holds.
corner_colours() {
  import -window "$window" -crop "100x24+8+$((menu_height + 8))" +repage -format '%k' info:
}
hint_shows() { [ "$(corner_colours)" -gt 1 ]; }
corner_black() { [ "$(corner_colours)" = 1 ]; }
poll 10 hint_shows || fail "the black window gave no hint before Go"

click_go
expected="Ombrastel. Merry Christmas and Happy New Year! Korvemund"
poll 10 title_is_not_empty || fail "Go did not set the title within 10 s"
[ "$(window_title)" = "$expected" ] || fail "Go set the title \"$(window_title)\""
poll 10 corner_black || fail "the start hint stayed after Go"

wait_until_screen_shows lens 10 "the lens is not at the centre"
# For a moment in each sweep the body is beyond the right edge and its images hide under the lens.
wait_until_screen_shows body 10 "no lensed body pixels"

focus_window || fail "could not give the window the keyboard focus"
choose_show_item c || fail "could not switch Circle on"
wait_until_screen_shows disc 10 "no red disc after Circle was switched on"
for item in c i l; do
  choose_show_item "$item" || fail "could not choose the item with access key $item"
done
# The frames go on with nothing to draw: every pixel the earlier frames lit must go dark on the
# screen too, not only in the program's own copy of the picture.
wait_until_screen_shows black 10 "the image area did not turn black with Circle, Images and Lens off"

close_program 30 || fail "pointlens did not end within 30 s of closing its window"
[ "$program_status" -eq 0 ] || fail "pointlens exited with status $program_status"
echo "pointlens exited with status 0"
echo "smoke test passed"
