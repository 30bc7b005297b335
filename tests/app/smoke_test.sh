#!/usr/bin/env bash
# Starts the real pointlens on a virtual X display, in a fresh folder holding the shipped
# pictures; chooses Go; checks the screenshot for the lens at the centre and lensed body pixels
# around it; closes the window and checks that the program ended with status 0.
# Usage: smoke_test.sh PATH-TO-POINTLENS SOURCE-ROOT [FOLDER-WITH-PICTURES]
# Without the third argument it starts in a fresh folder with a copy of the shipped pictures.
set -euo pipefail
program=$1
root=$2
pictures=${3:-}

if ! command -v xvfb-run >/dev/null; then
  echo "xvfb-run is not installed: skipped"
  exit 77
fi

# Under AddressSanitizer: libxkbcommon's X11 keymap code hands counted, unterminated strings to
# strndup, which strict string checking reports as an overflow inside that library. Our own code
# is checked by every other option as given.
if [ -n "${ASAN_OPTIONS:-}" ]; then
  export ASAN_OPTIONS="$ASAN_OPTIONS:strict_string_checks=0"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ -z "$pictures" ]; then
  pictures=$work
  cp "$root/assets/Lens.bmp" "$root/assets/Body.bmp" "$work/"
fi

status=0
env -u DISPLAY POINTLENS_WORKDIR="$pictures" POINTLENS_SCREENSHOT="$work/screen.png" \
  POINTLENS_RUN_SECONDS=1 POINTLENS_SCREENSHOTS=3 timeout 45 "$root/tools/run-program" "$program" >"$work/log" 2>&1 ||
  status=$?
cat "$work/log"
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
[ "$status" -eq 0 ] || fail "the run ended with status $status"
grep -q '^pointlens exited with status 0$' "$work/log" || fail "pointlens did not exit with 0"
grep -q '^window .*, title ""$' "$work/log" || fail "the title bar was not empty before Go"
grep -q '(title "Ombrastel. Merry Christmas and Happy New Year! Korvemund")$' "$work/log" ||
  fail "Go did not set the title"

# The image area: the window's client area below the menu bar.
read -r x y width height < <(sed -n 's/^window [0-9]* at \([0-9]*\),\([0-9]*\) size \([0-9]*\)x\([0-9]*\),.*/\1 \2 \3 \4/p' "$work/log")
image_top=$((y + height - 467))
images=()
for shot in "$work"/screen*.png; do
  convert "$shot" -crop "707x467+$x+$image_top" +repage -depth 8 "rgb:${shot%.png}.rgb"
  images+=("${shot%.png}.rgb")
done

# Every picture shows the lens. For a moment in each sweep the body is beyond the right edge and
# its images hide under the lens, so the body must show in at least one of the three pictures.
python3 - "${images[@]}" <<'PY'
import sys
width, height = 707, 467
cx, cy = width // 2, height // 2
failures = []
body_seen = False
for name in sys.argv[1:]:
    data = open(name, "rb").read()
    assert len(data) == width * height * 3, "unexpected image size"

    def bright(x, y):  # drawn sprite pixels are bluish or white
        return data[3 * (y * width + x) + 2] > 0xA0

    core = tuple(data[3 * (cy * width + cx):3 * (cy * width + cx) + 3])
    lens = sum(bright(x, y) for y in range(cy - 20, cy + 21) for x in range(cx - 20, cx + 21))
    body = sum(bright(x, y) for y in range(height) for x in range(width)
               if not (abs(x - cx) <= 20 and abs(y - cy) <= 20))
    print(f"{name}: centre {core}, lens pixels {lens}, body pixels outside the lens {body}")
    if core != (255, 255, 255):
        failures.append("the lens's white core is not at the centre")
    if lens < 60:
        failures.append("too few lens pixels around the centre")
    body_seen = body_seen or body >= 300
if not body_seen:
    failures.append("no lensed body pixels in any picture")
if failures:
    sys.exit("FAIL: " + "; ".join(failures))
PY
echo "smoke test passed"
