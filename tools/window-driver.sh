# Functions that drive the real pointlens window on an X display (DISPLAY) with xdotool and
# ImageMagick, for the scripts that run the program: tools/run-program, the smoke test and the
# soak benchmark. Source it from bash. Every wait is a bounded poll on something the display
# shows: a mapped window, its title, a menu open or closed, the process gone.

driver_tools=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# The image area is the client area below the menu bar, at the designed size.
image_width=707
image_height=467

# run_on_virtual_display SCRIPT SOURCE-ROOT [ARGUMENT...]: a test script's first step. Exits 77
# (skipped) when a tool the driver needs is missing, and otherwise runs SCRIPT again on a fresh
# virtual display as `SCRIPT --on-virtual-display SOURCE-ROOT ARGUMENT...`.
run_on_virtual_display() {
  local tool
  for tool in Xvfb xauth xdotool import convert python3; do
    if ! command -v "$tool" >/dev/null; then
      echo "$tool is not installed: skipped"
      exit 77
    fi
  done
  # Under AddressSanitizer: libxkbcommon's X11 keymap code hands counted, unterminated strings
  # to strndup, which strict string checking reports as an overflow inside that library. Our own
  # code is checked by every other option as given.
  if [ -n "${ASAN_OPTIONS:-}" ]; then
    export ASAN_OPTIONS="$ASAN_OPTIONS:strict_string_checks=0"
  fi
  local script=$1
  shift
  exec env -u DISPLAY "$driver_tools/virtual-display" "$script" --on-virtual-display "$@"
}

# begin_smoke_test SCRIPT [ARGUMENT...]: the first step of a smoke test script, called with the
# script's own name and arguments, `PATH-TO-POINTLENS SOURCE-ROOT [MORE...]`. Outside a virtual
# display it checks them and runs the script again on a fresh one (see run_on_virtual_display);
# there it sets program, root, more_arguments (the arguments after SOURCE-ROOT) and work (see
# make_work_folder).
begin_smoke_test() {
  local script=$1
  shift
  if [ "${1:-}" != --on-virtual-display ]; then
    [ $# -ge 2 ] || {
      echo "usage: $script PATH-TO-POINTLENS SOURCE-ROOT [ARGUMENT...]" >&2
      exit 2
    }
    run_on_virtual_display "$script" "$@"
  fi
  shift
  program=$(realpath "$1")
  root=$(cd "$2" && pwd)
  more_arguments=("${@:3}")
  make_work_folder
}

# make_work_folder: a fresh temporary folder for a test script, in `work`; when the script exits
# the program is stopped if it still runs and the folder is removed.
make_work_folder() {
  work=$(mktemp -d)
  trap 'stop_program; rm -rf "$work"' EXIT
}

# fail MESSAGE: ends a test script with the message as its failure.
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# check_image KIND FILE: what one grab of the image area (from grab_image) shows, KIND being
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

# poll SECONDS COMMAND [ARGUMENT...]: runs the command every 50 ms until it succeeds; fails once
# SECONDS have passed without success.
poll() {
  local deadline=$(($(date +%s%N) / 1000000 + $1 * 1000))
  shift
  until "$@"; do
    [ "$(($(date +%s%N) / 1000000))" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}

# start_program PROGRAM [ARGUMENT...]: starts it in the current folder on the X server, whatever
# platform the caller's environment asks Qt for; sets program_pid.
start_program() {
  QT_QPA_PLATFORM=xcb "$@" &
  program_pid=$!
}

program_running() {
  kill -0 "$program_pid" 2>/dev/null
}

program_ended() {
  ! program_running
}

# The program's mapped top-level windows: the main window and any open menu.
visible_windows() {
  xdotool search --onlyvisible --pid "$program_pid" 2>/dev/null || true
}

window_shown_or_program_gone() {
  window=$(visible_windows | head -n 1)
  [ -n "$window" ] || ! program_running
}

# wait_for_window SECONDS: waits for the main window to be mapped; sets window, window_x,
# window_y, window_width, window_height and menu_height (the rows above the image area).
wait_for_window() {
  window=
  poll "$1" window_shown_or_program_gone || true
  [ -n "$window" ] || return 1
  local WINDOW X Y WIDTH HEIGHT SCREEN
  eval "$(xdotool getwindowgeometry --shell "$window")"
  window_x=$X window_y=$Y window_width=$WIDTH window_height=$HEIGHT
  menu_height=$((HEIGHT - image_height))
}

window_title() {
  xdotool getwindowname "$window"
}

title_is_not_empty() {
  [ -n "$(window_title)" ]
}

# Keys reach only the focused window, and Qt acts on the menu bar's access keys only in its active
# window; without a window manager nothing focuses it, so the driver does.
focus_window() {
  xdotool windowfocus --sync "$window"
}

menu_open() {
  [ "$(visible_windows | wc -l)" -ge 2 ]
}

menu_closed() {
  [ "$(visible_windows | wc -l)" -le 1 ]
}

# choose_show_item KEY [SECONDS]: opens Show with Alt+S and chooses the item with that access
# key (l, o, i, c, s or m), each step once the menu is seen open, then closed again.
choose_show_item() {
  local seconds=${2:-10}
  xdotool key alt+s
  poll "$seconds" menu_open || {
    echo "the Show menu did not open" >&2
    return 1
  }
  xdotool key "$1"
  poll "$seconds" menu_closed || {
    echo "the Show menu did not close after \"$1\"" >&2
    return 1
  }
}

# click_go: clicks Go, the first item of the menu bar, at the window's top left.
click_go() {
  xdotool mousemove --window "$window" 14 $((menu_height / 2)) click 1
}

# grab_window FILE: what the screen shows of the window (menu bar and image), as a picture file.
grab_window() {
  import -window "$window" "$1"
}

# grab_image FILE: the image area as the screen shows it, as raw 8-bit RGB rows of image_width.
grab_image() {
  import -window "$window" -crop "${image_width}x${image_height}+0+${menu_height}" +repage \
    -depth 8 "rgb:$1"
}

# close_program SECONDS: closes the window as a window manager would and waits for the program to
# end; sets program_status. Fails if it is still running after SECONDS (it is then killed).
close_program() {
  "$driver_tools/close-window" "$window" || true
  if ! poll "$1" program_ended; then
    kill -9 "$program_pid" 2>/dev/null || true
    wait "$program_pid" 2>/dev/null || true
    return 1
  fi
  program_status=0
  wait "$program_pid" || program_status=$?
}

# stop_program: ends the program at once, if it still runs (for error paths).
stop_program() {
  if [ -n "${program_pid:-}" ] && program_running; then
    kill -9 "$program_pid" 2>/dev/null || true
    wait "$program_pid" 2>/dev/null || true
  fi
}

# body_shows: the image area shows lensed body pixels away from the lens at the centre.
body_shows() {
  grab_image "$work/image.rgb"
  check_image body "$work/image.rgb" >/dev/null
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
