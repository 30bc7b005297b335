#!/usr/bin/env bash
# Starts the real pointlens on a virtual X display, in a fresh folder holding the shipped
# pictures, and checks what the screen shows: an empty title before Go and the run's title after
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

if [ "${1:-}" != --on-virtual-display ]; then
  for tool in Xvfb xauth xdotool import python3; do
    if ! command -v "$tool" >/dev/null; then
      echo "$tool is not installed: skipped"
      exit 77
    fi
  done
  [ $# -ge 2 ] || {
    echo "usage: $0 PATH-TO-POINTLENS SOURCE-ROOT [FOLDER-WITH-PICTURES]" >&2
    exit 2
  }
  # Under AddressSanitizer: libxkbcommon's X11 keymap code hands counted, unterminated strings
  # to strndup, which strict string checking reports as an overflow inside that library. Our own
  # code is checked by every other option as given.
  if [ -n "${ASAN_OPTIONS:-}" ]; then
    export ASAN_OPTIONS="$ASAN_OPTIONS:strict_string_checks=0"
  fi
  root=$(cd "$2" && pwd)
  exec env -u DISPLAY "$root/tools/virtual-display" "$0" --on-virtual-display "$@"
fi
shift
program=$(realpath "$1")
root=$(cd "$2" && pwd)
pictures=${3:-}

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
if [ -z "$pictures" ]; then
  pictures=$work/pictures
  mkdir "$pictures"
  cp "$root/assets/Lens.bmp" "$root/assets/Body.bmp" "$pictures/"
fi
pictures=$(realpath "$pictures")

# check_image KIND FILE: what one grab of the image area shows, KIND being
#   lens:  the lens's white core at the centre and its bright pixels around it;
#   body:  lensed body pixels away from the lens;
#   disc:  the red ring disc around the centre;
#   black: nothing at all.
# Prints what it counted; succeeds when the grab shows what KIND asks for.
check_image() {
  python3 - "$image_width" "$image_height" "$@" <<'PY'
import sys
width, height, kind, name = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], sys.argv[4]
data = open(name, "rb").read()
if len(data) != width * height * 3:
    sys.exit(f"{name}: {len(data)} bytes, not a {width} x {height} image")
cx, cy = width // 2, height // 2


def pixel(x, y):
    return tuple(data[3 * (y * width + x):3 * (y * width + x) + 3])


def bright(x, y):  # drawn sprite pixels are bluish or white
    return data[3 * (y * width + x) + 2] > 0xA0


def near_lens(x, y):
    return abs(x - cx) <= 20 and abs(y - cy) <= 20


if kind == "lens":
    lens = sum(bright(x, y) for y in range(cy - 20, cy + 21) for x in range(cx - 20, cx + 21))
    print(f"centre {pixel(cx, cy)}, lens pixels {lens}")
    ok = pixel(cx, cy) == (255, 255, 255) and lens >= 60
elif kind == "body":
    body = sum(bright(x, y) for y in range(height) for x in range(width) if not near_lens(x, y))
    print(f"body pixels outside the lens {body}")
    ok = body >= 300
elif kind == "disc":
    # The ring radius is 50 pixels; images and the lens may cover part of the disc.
    red = sum(pixel(x, y) == (255, 0, 0) for y in range(cy - 50, cy + 51)
              for x in range(cx - 50, cx + 51))
    print(f"red pixels around the centre {red}")
    ok = red >= 3000
elif kind == "black":
    lit = []
    if data.strip(b"\0"):
        lit = [(x, y) for y in range(height) for x in range(width)
               if data[3 * (y * width + x):3 * (y * width + x) + 3] != b"\0\0\0"]
    if lit:
        xs, ys = [x for x, _ in lit], [y for _, y in lit]
        print(f"{len(lit)} pixels not black, within x {min(xs)}..{max(xs)}, "
              f"y {min(ys)}..{max(ys)}")
    else:
        print("all black")
    ok = not lit
else:
    sys.exit(f"unknown check {kind}")
sys.exit(0 if ok else 1)
PY
}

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

click_go
expected="Ombrastel. Merry Christmas and Happy New Year! Korvemund"
poll 10 title_is_not_empty || fail "Go did not set the title within 10 s"
[ "$(window_title)" = "$expected" ] || fail "Go set the title \"$(window_title)\""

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
