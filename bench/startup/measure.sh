#!/usr/bin/env bash
# Start-up time of the window program beside a minimal Qt Widgets program
# that shows a 400 x 300 picture, side by side in one run: both are started
# in turn in a fresh Xvfb without a window manager, and each start is timed
# from launch until its picture stands on screen (read back from the screen's
# pixels by startup_timer). The minimal program is timed a second time in a
# window of Velmira's size.
#
# It runs twice, on two kinds of X server. A desktop's server keeps running
# while programs come and go; Xvfb, when its last client leaves, resets and
# takes fresh memory for its screen and pixmaps, so that the next program's
# first drawing pays a page fault for every page of its window, in the server.
# The first run keeps one server running (-noreset), as a desktop does; the
# second lets it reset after every start, as a bare Xvfb does. Run by hand, on
# a quiet machine:
#
#   bench/startup/measure.sh [ROUNDS] [VELMIRA...]
#
# ROUNDS defaults to 31; VELMIRA defaults to the release build's program. Give
# more than one (an older build, say) to compare them in the same run.
# Needs the release build (cmake --build --preset release) and Xvfb.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build/release
rounds=${1:-31}
shift || true
programs=("$@")
[ ${#programs[@]} -eq 0 ] && programs=("$build/src/app/Velmira")
timer=$build/bench/startup/startup_timer
minimal=$build/bench/startup/minimal_window
picture=assets/builtin-picture.bmp
for file in "$timer" "$minimal" "${programs[@]}"; do
  [ -x "$file" ] || { echo "measure: $file is missing; build the release preset first" >&2; exit 1; }
done
command -v Xvfb >/dev/null || { echo "measure: Xvfb is not installed" >&2; exit 1; }

work=$(mktemp -d)
xvfb_pid=""
stop_server() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=""
}
cleanup() {
  stop_server
  rm -rf "$work"
}
trap cleanup EXIT
# shellcheck source=../../tests/window/virtual_display.sh
source tests/window/virtual_display.sh
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

# Without a window manager every window opens at the screen's top-left corner:
# the pattern fills the minimal program's window, the built-in picture stands
# at (376, 8) in Velmira's.
time_minimal() { "$timer" --pattern --at 0,0 -- "$minimal" "$@"; }
time_velmira() { "$timer" --picture "$picture" --at 376,8 -- "$1"; }

# The minimal program is also timed with a window of Velmira's size, which
# tells how much of the difference the window's area alone makes (its
# backing store and what the X server copies).
window_size=1557x952

median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# measure TITLE [XVFB-ARGUMENT...]: one table, on a server of its own.
measure() {
  local title=$1
  shift
  start_virtual_display "$@"
  # One warm-up start each, so that every timed start finds the files cached.
  time_minimal >/dev/null
  time_minimal "$window_size" >/dev/null
  for p in "${programs[@]}"; do time_velmira "$p" >/dev/null; done

  : >"$work/minimal"
  : >"$work/minimal-large"
  for i in "${!programs[@]}"; do : >"$work/program$i"; done
  for _ in $(seq "$rounds"); do
    time_minimal >>"$work/minimal"
    time_minimal "$window_size" >>"$work/minimal-large"
    for i in "${!programs[@]}"; do time_velmira "${programs[$i]}" >>"$work/program$i"; done
  done
  stop_server

  local base large m
  base=$(median "$work/minimal")
  ratio() { awk -v a="$1" -v b="$base" 'BEGIN { printf "%.2f", a / b }'; }
  large=$(median "$work/minimal-large")
  printf '%s: start-up to picture on screen, median of %d starts each (ms)\n' "$title" "$rounds"
  printf '  %-50s %8.1f\n' "minimal Qt program (400 x 300 picture)" "$base"
  printf '  %-50s %8.1f  (%s x the minimal program)\n' "the same in a window of ${window_size/x/ x }" \
    "$large" "$(ratio "$large")"
  for i in "${!programs[@]}"; do
    m=$(median "$work/program$i")
    printf '  %-50s %8.1f  (%s x the minimal program)\n' "${programs[$i]}" "$m" "$(ratio "$m")"
  done
}

measure "X server kept running" -noreset
measure "X server reset after every start"
