#!/usr/bin/env bash
# Starts the real pointlens on a virtual X display with a PNG picture as the body and --go; once
# the body shows, pauses with Space and checks on the screen that the frame holds still, steps
# with "." and checks that the picture moved once and holds again, then closes the window and
# checks that the program ended with status 0. Every wait is a bounded poll on what the display
# shows.
# Usage: steer_smoke_test.sh PATH-TO-POINTLENS SOURCE-ROOT
set -euo pipefail

if [ "${1:-}" != --on-virtual-display ]; then
  for tool in Xvfb xauth xdotool import convert python3; do
    if ! command -v "$tool" >/dev/null; then
      echo "$tool is not installed: skipped"
      exit 77
    fi
  done
  # libxkbcommon's X11 keymap code trips strict string checking inside that library.
  if [ -n "${ASAN_OPTIONS:-}" ]; then
    export ASAN_OPTIONS="$ASAN_OPTIONS:strict_string_checks=0"
  fi
  root=$(cd "$2" && pwd)
  exec env -u DISPLAY "$root/tools/virtual-display" "$0" --on-virtual-display "$@"
fi
shift
program=$(realpath "$1")
root=$(cd "$2" && pwd)

source "$root/tools/window-driver.sh"

work=$(mktemp -d)
cleanup() {
  stop_program
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cp "$root/assets/Lens.bmp" "$work/"
convert "$root/assets/Body.bmp" "$work/galaxy.png"

# body_shows: the image area shows bright pixels away from the lens at the centre.
body_shows() {
  grab_image "$work/image.rgb"
  python3 - "$image_width" "$image_height" "$work/image.rgb" <<'PY'
import sys
width, height, name = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
data = open(name, "rb").read()
cx, cy = width // 2, height // 2
bright = sum(1 for y in range(height) for x in range(width)
             if not (abs(x - cx) <= 20 and abs(y - cy) <= 20) and data[3 * (y * width + x) + 2] > 0xA0)
sys.exit(0 if bright >= 300 else 1)
PY
}

# holds_still: five grabs in a row show the same picture. A grab takes tens of milliseconds, and
# at the designed pace the body moves a pixel a millisecond, so a running sweep cannot look so.
holds_still() {
  grab_image "$work/first.rgb"
  for _ in 1 2 3 4; do
    grab_image "$work/again.rgb"
    cmp -s "$work/first.rgb" "$work/again.rgb" || return 1
  done
}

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
