#!/usr/bin/env bash
# Starts the real pointlens on a virtual X display with a PNG picture as the body and --go; once
# the body shows, pauses with Space and checks on the screen that the frame holds still, steps
# with "." and checks that the picture moved once and holds again, then closes the window and
# checks that the program ended with status 0. Every wait is a bounded poll on what the display
# shows.
# Usage: steer_smoke_test.sh PATH-TO-POINTLENS SOURCE-ROOT
set -euo pipefail

source "$(dirname "$0")/../../tools/window-driver.sh"
begin_smoke_test "$0" "$@"

cp "$root/assets/Lens.bmp" "$work/"
convert "$root/assets/Body.bmp" "$work/galaxy.png"

differs_from_held() {
  grab_image "$work/now.rgb"
  ! cmp -s "$work/held.rgb" "$work/now.rgb"
}

cd "$work"
start_program "$program" --body galaxy.png --go
wait_for_window 30 || fail "pointlens showed no window within 30 s"
poll 10 title_is_not_empty || fail "--go did not start a run within 10 s"
poll 10 body_shows || fail "the PNG body never showed"
focus_window || fail "could not give the window the keyboard focus"

xdotool key space
poll 10 holds_still || fail "the frame did not hold still after Space"
grab_image "$work/held.rgb"
echo "paused: the frame holds still"

xdotool key period
poll 10 differs_from_held || fail "\".\" did not step the held frame"
poll 10 holds_still || fail "the frame did not hold still after the step"
echo "stepped: the frame moved once and holds again"

close_program 30 || fail "pointlens did not end within 30 s of closing its window"
[ "$program_status" -eq 0 ] || fail "pointlens exited with status $program_status"
echo "steering smoke test passed"
