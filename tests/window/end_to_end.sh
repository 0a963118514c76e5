#!/usr/bin/env bash
# Starts the window program in a virtual X server, drives it with xdotool as a
# user would and checks colours on screenshots against the core's values.
# Usage: end_to_end.sh <Velmira> <end_to_end_expected> <folder for screenshots>
# Exits 77 (skipped) when Xvfb, xdotool or ImageMagick is missing.
set -euo pipefail

program=$1
expected=$2
shots=$3

for tool in Xvfb xdotool convert import; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "end-to-end: $tool is not installed; skipped"
    exit 77
  fi
done

mkdir -p "$shots"
rm -f "$shots"/*.png
work=$(mktemp -d)
xvfb_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# shellcheck source=virtual_display.sh
source "$(dirname "$0")/virtual_display.sh"
start_virtual_display
echo "end-to-end: display $DISPLAY"

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

shot() { import -window root "$shots/$1.png"; }

# RRGGBB of one screen pixel of a screenshot.
pixel() {
  convert "$shots/$1.png" -crop "1x1+$2+$3" -depth 8 txt:- |
    grep -o '#[0-9A-F]\{6\}' | head -n1 | tr -d '#'
}

expect_pixel() {
  local name=$1 x=$2 y=$3 want=$4 what=$5
  local got
  got=$(pixel "$name" "$x" "$y")
  if [ "$got" = "$want" ]; then
    echo "ok: $what at ($x, $y) is $got"
  else
    fail "$what at ($x, $y) is $got, expected $want (screenshot $name.png)"
  fi
}

"$program" >"$work/program.log" 2>&1 &
app_pid=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --name 'BMP' | head -n1)
eval "$(xdotool getwindowgeometry --shell "$window")"
left=$X
top=$Y
echo "end-to-end: window $window at ($left, $top), ${WIDTH} x ${HEIGHT}"
sleep 1

# Screen position of a point given in the window's layout coordinates.
at() { echo "$((left + $1)) $((top + $2))"; }
click() {
  # shellcheck disable=SC2046
  xdotool mousemove $(at "$1" "$2") click 1
}

# Pixels of the picture to compare, in picture coordinates.
probes=("0 0" "1151 0" "0 767" "1151 767" "576 384" "100 700")
probe_screen() { echo "$((376 + $1)) $((8 + $2))"; }

# 1. As started: red filter swatches, white calculator swatches, the picture.
shot start
read -r sx sy <<<"$(at 99 39)"
expect_pixel start "$sx" "$sy" FF0000 "Shape1"
read -r sx sy <<<"$(at 283 39)"
expect_pixel start "$sx" "$sy" FF0000 "Shape2"
read -r sx sy <<<"$(at 63 616)"
expect_pixel start "$sx" "$sy" FFFFFF "Shape4"
read -r sx sy <<<"$(at 18 601)"
expect_pixel start "$sx" "$sy" 000000 "outline of Shape4"
for p in "${probes[@]}"; do
  read -r px py <<<"$p"
  read -r sx sy <<<"$(at $(probe_screen "$px" "$py"))"
  expect_pixel start "$sx" "$sy" "$("$expected" original "$px" "$py")" "picture ($px, $py)"
done

# 1b. Load through the dialog, typing the picture's full path (the same
#     photograph, as a file) and confirming with Return: the dialog's
#     suggestion list must close with the dialog, so that the next click
#     (the calculator, below) is not swallowed by it.
cp "$(dirname "$0")/../../assets/builtin-picture.bmp" "$work/photo.bmp"
visible() { xdotool search --onlyvisible --pid "$app_pid" '' 2>/dev/null | wc -l; }
before_dialog=$(visible)
click 96 416
dialog=$(timeout 10 xdotool search --sync --onlyvisible --pid "$app_pid" --name '開く' | head -n1 || true)
if [ -z "$dialog" ]; then
  fail "the Load dialog did not open"
else
  sleep 1
  xdotool type --delay 20 "$work/photo.bmp"
  sleep 1
  xdotool key Return
  sleep 1
  shown=$(visible)
  if [ "$shown" -eq "$before_dialog" ]; then
    echo "ok: only the main window is on screen after the dialog"
  else
    fail "$shown windows of the program on screen after the dialog, $before_dialog before (a suggestion list left behind?)"
    shot after-dialog
  fi
fi

# 2. The calculator, multiplicative: yellow in, (255, 188, 0) out.
click 184 651
sleep 1
shot calculator
read -r sx sy <<<"$(at 63 616)"
expect_pixel calculator "$sx" "$sy" FFFF00 "Shape4"
read -r sx sy <<<"$(at 305 616)"
expect_pixel calculator "$sx" "$sy" FFBC00 "Shape3"

# 3. The sRGB multiplicative conversion of the whole picture.
click 97 511
read -r px py <<<"${probes[4]}"
want=$("$expected" multiply "$px" "$py")
read -r sx sy <<<"$(at $(probe_screen "$px" "$py"))"
for _ in $(seq 60); do
  sleep 0.5
  shot converted
  [ "$(pixel converted "$sx" "$sy")" = "$want" ] && break
done
for p in "${probes[@]}"; do
  read -r px py <<<"$p"
  read -r sx sy <<<"$(at $(probe_screen "$px" "$py"))"
  expect_pixel converted "$sx" "$sy" "$("$expected" multiply "$px" "$py")" "converted ($px, $py)"
done

# 4. A bad text in Edit2: the capture fails with a message box; the swatches
#    keep their colours and the window stays usable.
click 95 99
xdotool key ctrl+a
xdotool type abc
click 193 206
box=$(timeout 10 xdotool search --sync --onlyvisible --name '^Velmira$' | head -n1 || true)
sleep 0.5
shot message
if [ -z "$box" ]; then
  fail "no message box titled Velmira appeared"
else
  echo "ok: message box $box titled Velmira"
  xdotool windowfocus --sync "$box" 2>/dev/null || true
  xdotool key Return
  for _ in $(seq 20); do
    xdotool search --onlyvisible --name '^Velmira$' >/dev/null 2>&1 || break
    sleep 0.2
  done
  if xdotool search --onlyvisible --name '^Velmira$' >/dev/null 2>&1; then
    fail "the message box did not close on Return"
  fi
fi
shot after-message
read -r sx sy <<<"$(at 99 39)"
expect_pixel after-message "$sx" "$sy" FF0000 "Shape1 after the failure"

# The window goes on working: a valid green makes the filter yellow.
click 95 99
xdotool key ctrl+a
xdotool type 255
click 193 206
sleep 1
shot recaptured
read -r sx sy <<<"$(at 99 39)"
expect_pixel recaptured "$sx" "$sy" FFFF00 "Shape1 after a valid capture"

# 5. Close: the program ends at once with exit code 0.
click 153 901
status=0
for _ in $(seq 50); do
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$app_pid" 2>/dev/null; then
  fail "the program did not end after close"
else
  wait "$app_pid" || status=$?
  app_pid=""
  [ "$status" -eq 0 ] || fail "exit code $status after close"
fi

# 6. At a scale factor of 2 every picture pixel is a block of 2 x 2 device
#    pixels in the picture pixel's own colour: nothing is smoothed.
QT_SCALE_FACTOR=2 "$program" >"$work/program-scaled.log" 2>&1 &
app_pid=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --pid "$app_pid" --name 'BMP' | head -n1)
eval "$(xdotool getwindowgeometry --shell "$window")"
sleep 1
shot scaled
for p in "0 0" "100 50" "399 300" "250 420"; do
  read -r px py <<<"$p"
  want=$("$expected" original "$px" "$py")
  for d in "0 0" "1 0" "0 1" "1 1"; do
    read -r dx dy <<<"$d"
    expect_pixel scaled $((X + 2 * (376 + px) + dx)) $((Y + 2 * (8 + py) + dy)) "$want" \
      "picture ($px, $py) at scale 2, device pixel +$dx+$dy"
  done
done
uneven=$(convert "$shots/scaled.png" -crop "400x200+$((X + 752))+$((Y + 16))" -depth 8 txt:- |
  tail -n +2 | awk '{ split($1, a, "[,:]"); c[a[1] "," a[2]] = $3 }
    END { n = 0; for (y = 0; y < 200; y += 2) for (x = 0; x < 400; x += 2) {
      v = c[x "," y]; if (c[(x + 1) "," y] != v || c[x "," (y + 1)] != v || c[(x + 1) "," (y + 1)] != v) n++ }
      print n }')
if [ "$uneven" = 0 ]; then
  echo "ok: 20000 picture pixels at scale 2 are whole 2 x 2 blocks"
else
  fail "$uneven of 20000 picture pixels at scale 2 are not whole 2 x 2 blocks (screenshot scaled.png)"
fi
kill "$app_pid" 2>/dev/null || true
wait "$app_pid" 2>/dev/null || true
app_pid=""

echo "end-to-end: screenshots in $shots"
if [ "$failures" -ne 0 ]; then
  echo "--- program output ---"
  cat "$work/program.log"
  exit 1
fi
echo "end-to-end: all checks passed"
