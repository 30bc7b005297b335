#!/usr/bin/env bash
# The two dead ends a newcomer met, on the real pointlens in a virtual X display. Started without
# Body.bmp: the error box is answered, the body is opened with Ctrl+O and Go is clicked, and the
# body must show and move. Then the light-curve window is opened and focused: Space there must
# hold the sweep and Space again let it go on. Every wait is a bounded poll on what the display
# shows.
# Usage: teacher_smoke_test.sh PATH-TO-POINTLENS SOURCE-ROOT
set -euo pipefail

source "$(dirname "$0")/../../tools/window-driver.sh"
begin_smoke_test "$0" "$@"
mkdir "$work/start" "$work/pictures"
cp "$root/assets/Lens.bmp" "$work/start/"
cp "$root/assets/Body.bmp" "$work/pictures/galaxy.bmp"

moves() {
  grab_image "$work/first.rgb"
  sleep 0.1
  grab_image "$work/again.rgb"
  ! cmp -s "$work/first.rgb" "$work/again.rgb"
}

box_gone() {
  ! visible_windows | grep -qx "$box"
}

windows_at_least() {
  [ "$(visible_windows | wc -l)" -ge "$1" ]
}

curve_window() {
  curve=$(xdotool search --onlyvisible --pid "$program_pid" --name '^Light Curve$' 2>/dev/null |
            head -n 1 || true)
  [ -n "$curve" ]
}

cd "$work/start"
start_program "$program"
# The error box comes first, before the main window.
wait_for_window 30 || fail "pointlens showed no window within 30 s"
box=$window
xdotool windowfocus --sync "$box" || fail "could not focus the error box"
xdotool key Return
poll 10 box_gone || fail "the error box did not close"
wait_for_window 30 || fail "the main window did not show after the error box"
focus_window || fail "could not give the window the keyboard focus"

# Ctrl+O: Qt's own file dialog takes the file's name in its name field.
xdotool key ctrl+o
poll 10 windows_at_least 2 || fail "Ctrl+O opened no dialog"
sleep 0.5  # the dialog takes its focus once it is mapped
xdotool type --delay 20 "$work/pictures/galaxy.bmp"
xdotool key Return
poll 10 menu_closed || fail "the file dialog did not close"
echo "opened the body after a failed start-up"

focus_window
click_go
poll 10 title_is_not_empty || fail "Go did not start a run within 10 s"
poll 10 body_shows || fail "the body never showed after the failed start-up was repaired"
poll 10 moves || fail "the body does not move after the failed start-up was repaired"
echo "repaired: the body shows and moves"

xdotool key ctrl+l
poll 10 curve_window || fail "Ctrl+L showed no light-curve window"
# Out of the main window's way, so that grabs of the picture show the picture.
xdotool windowmove --sync "$curve" 0 800 || true
xdotool windowfocus --sync "$curve" || fail "could not focus the light-curve window"
xdotool key space
poll 10 holds_still || fail "Space in the light-curve window did not hold the sweep"
echo "Space in the light-curve window holds the sweep"
xdotool key space
poll 10 moves || fail "Space again in the light-curve window did not let the sweep go on"
echo "Space again lets it go on"

close_program 30 || fail "pointlens did not end within 30 s of closing its window"
[ "$program_status" -eq 0 ] || fail "pointlens exited with status $program_status"
echo "teacher smoke test passed"
