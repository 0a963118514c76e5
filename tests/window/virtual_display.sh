# Sourced by the scripts that run the window program in an X server of their
# own. start_virtual_display starts Xvfb (1600 x 1000, 24 bits, 96 dpi, no
# window manager) on a display number it picks itself, keeps its pid in
# xvfb_pid and points DISPLAY and Qt at it. $work must name a folder. Any
# arguments are passed on to Xvfb.
start_virtual_display() {
  rm -f "$work/display"
  Xvfb -displayfd 3 -screen 0 1600x1000x24 -dpi 96 -nolisten tcp "$@" 3>"$work/display" \
    2>"$work/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
  done
  export DISPLAY=":$(head -n1 "$work/display")"
  export QT_QPA_PLATFORM=xcb
  unset WAYLAND_DISPLAY
}
