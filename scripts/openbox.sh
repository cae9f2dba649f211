# Sourced by the scripts that show windows on a virtual display: starts the
# openbox window manager, which sizes, places and focuses windows the way a
# desktop does, and waits until it has taken the display. Sets wm to its
# process id; fails when it did not start.
start_openbox() {
  openbox --sm-disable >/dev/null 2>&1 &
  wm=$!
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && return 0
    sleep 0.1
  done
  echo "openbox did not start" >&2
  return 1
}
