#!/usr/bin/env bash
# Makes the README's pictures of Qbxdesk on a virtual display with a window
# manager (openbox), as a user would see them on a desktop:
#
#   docs/images/qbxdesk.png         the main window after converting the demo
#   docs/images/qbxdesk-failed.png  the main window after a run that fails
#   docs/images/qbxdesk-help.png    the help window (F1)
#   docs/images/qbxdesk-800x600.png the whole of an 800x600 screen after converting the demo,
#                                   the window as it opens there (the options folded)
#   docs/images/qbxdesk-maximised.png  the window maximised on a 1280x1024 screen
#   docs/images/qbxdesk-menu-escape.png  a long run after the File menu was opened (Alt+F)
#                                   and closed again with Escape: the run goes on
#   docs/images/qbxdesk-program-maximised.png  the Program page of the demo's program, the
#                                   window maximised: the listing, and the clocks of a run,
#                                   an SIR and an SDR
#   docs/images/qbxdesk-program-800x600.png  the same on an 800x600 screen
#
# It builds nothing: build Qbxdesk and qbxconv first (scripts/build.sh), then run
#
#     bash scripts/screenshot.sh [build folder]      (default: build)
#
# The demo is copied to a fresh folder named qbxdesk-demo below $TMPDIR, so
# no folder of the machine that makes the pictures shows in them; it is
# removed afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build_dir=$(cd "${1:-${BUILD_DIR:-build}}" && pwd)

# Beyond the project's packages (the virtual display and the window manager
# among them): a way to press keys, to place a window and to photograph it.
bash scripts/setup.sh xdotool imagemagick wmctrl

for f in "$build_dir/Qbxdesk" "$build_dir/qbxconv" ConfigFiles/QKA502.cfg \
         SVF_Demo_Files/Interconnect.svf Qbxdesk_Help/Qbxdesk_Help.hhp; do
  [ -e "$f" ] || { echo "screenshot.sh: '$f' is missing; build first" >&2; exit 1; }
done

# The demo folder is $TMPDIR/qbxdesk-demo, made fresh (mkdir refuses a name
# that is taken, so nobody else's files are used); when the name is taken, a
# private folder holds it. Qbxdesk and the qbxconv it starts live apart.
tmp=${TMPDIR:-/tmp}
private=$(mktemp -d "$tmp/qbxdesk-shots.XXXXXX")
demo=$tmp/qbxdesk-demo
if mkdir "$demo" 2>/dev/null; then
  trap 'rm -rf "$private" "$demo"' EXIT
else
  demo=$private/qbxdesk-demo
  mkdir "$demo"
  trap 'rm -rf "$private"' EXIT
fi
mkdir -p "$demo/ConfigFiles" "$demo/SVF_Demo_Files" "$demo/QBX_Demo_Files"
cp ConfigFiles/QKA502.cfg "$demo/ConfigFiles/"
cp SVF_Demo_Files/Interconnect.svf "$demo/SVF_Demo_Files/"
cp -r Qbxdesk_Help "$demo/"
# The failing run: an unsupported FREQUENCY (a warning) and an SIR that
# changes its length without new TDI data (an error).
sed -e '0,/^ENDDR IDLE;/s//ENDDR IDLE;\nFREQUENCY 1E6 HZ;/' \
    -e '0,/^SIR 8 TDI(01)/s//SIR 8 TDO(01)/' \
    SVF_Demo_Files/Interconnect.svf > "$demo/SVF_Demo_Files/Interconnect_broken.svf"
# The long run: about 400 MB of small scans, some seconds of converting even
# on a fast machine, so that the run is still going when it is photographed.
{
  printf 'TRST OFF;\nENDIR IDLE;\nENDDR IDLE;\nSIR 8 TDI(AB);\n'
  awk 'BEGIN { for (i = 0; i < 10400000; i++) print "SDR 16 TDI(1234) TDO(5678) MASK(FFFF);" }'
} > "$demo/SVF_Demo_Files/Long.svf"
mkdir "$private/bin" "$private/settings"
cp "$build_dir/Qbxdesk" "$build_dir/qbxconv" "$private/bin/"

mkdir -p docs/images
export NO_AT_BRIDGE=1 DEMO="$demo" DESK="$private/bin/Qbxdesk" IMAGES="$root/docs/images"
export SCRIPTS="$root/scripts"
export XDG_CONFIG_HOME="$private/settings"
# Steps both screen sizes take.
program='
  # show_program: opens the demo program with File > Open Program (Ctrl+Shift+O)
  # and selects rows 7 to 9 of its listing (a run, an SIR, an SDR).
  show_program() {
    xdotool key ctrl+shift+o
    sleep 1.5
    xdotool type --delay 20 "$DEMO/QBX_Demo_Files/Interconnect.qbx"
    sleep 0.5
    xdotool key Return
    sleep 1.5
    xdotool key Home
    for _ in 1 2 3 4 5 6 7; do xdotool key Down; done
    xdotool key shift+Down shift+Down
    sleep 1
  }
'
# Everything below runs once per screen size: SCREEN=large or small.
shots='
  . "$SCRIPTS/openbox.sh"
  start_openbox
  desk=""
  trap "kill \$desk $wm 2>/dev/null || true" EXIT
  cd "$DEMO"

  # open ARGS...: starts Qbxdesk and waits for its window to be on the screen.
  open() {
    "$DESK" "$@" 2>>"$IMAGES/../qbxdesk-stderr.txt" &
    desk=$!
    window=$(xdotool search --sync --onlyvisible --name "^Qbxdesk V1.0 - ")
    xdotool windowactivate --sync "$window"
    # The pointer out of the way: a control under it is drawn as hovered.
    xdotool mousemove 0 0
    sleep 1
  }
  # start ARGS...: opens it a little larger than its smallest, as one would
  # to read the output.
  start() {
    open "$@"
    xdotool windowsize --sync "$window" 960 800
    sleep 1
  }
  # run [QBX]: presses Ctrl+R (Run Script) and waits until the converter has
  # ended and the window has shown the end of the run; a run that should
  # succeed names the program it must have written (a failed run writes none).
  run() {
    xdotool key ctrl+r
    sleep 0.5
    for _ in $(seq 100); do pgrep -P "$desk" -x qbxconv >/dev/null || break; sleep 0.1; done
    if [ -n "${1:-}" ] && [ ! -e "$1" ]; then
      echo "screenshot.sh: the run wrote no $1" >&2
      exit 1
    fi
    sleep 2
  }
  shoot() { import -frame -window "$1" "$IMAGES/$2"; echo "wrote docs/images/$2"; }

  stop() { kill "$desk"; wait "$desk" 2>/dev/null || true; desk=""; }

  start
  run QBX_Demo_Files/Interconnect.qbx
  shoot "$window" qbxdesk.png

  xdotool key F1
  help=$(xdotool search --sync --onlyvisible --name "^Help: ")
  sleep 1
  shoot "$help" qbxdesk-help.png
  stop

  start ConfigFiles/QKA502.cfg SVF_Demo_Files/Interconnect_broken.svf QBX_Demo_Files/Interconnect_broken.qbx
  run
  shoot "$window" qbxdesk-failed.png
  stop

  # Maximised, the output area takes the room.
  open
  wmctrl -i -r "$window" -b add,maximized_vert,maximized_horz
  sleep 1
  shoot "$window" qbxdesk-maximised.png
  stop

  # The program page, maximised.
  open
  wmctrl -i -r "$window" -b add,maximized_vert,maximized_horz
  sleep 1
  show_program
  shoot "$window" qbxdesk-program-maximised.png
  stop

  # A long run; the File menu opened and Escape pressed: the menu closes and
  # the run goes on.
  start ConfigFiles/QKA502.cfg SVF_Demo_Files/Long.svf QBX_Demo_Files/Long.qbx
  xdotool key ctrl+r
  sleep 0.3
  xdotool key alt+f
  sleep 0.3
  [ -n "${MENU_SHOT:-}" ] && import -window root "$MENU_SHOT"
  xdotool key Escape
  sleep 0.3
  shoot "$window" qbxdesk-menu-escape.png
  for _ in $(seq 600); do [ -e QBX_Demo_Files/Long.qbx ] && break; sleep 0.1; done
  sleep 1
  stop
'
small='
  . "$SCRIPTS/openbox.sh"
  start_openbox
  trap "kill \$desk $wm 2>/dev/null || true" EXIT
  cd "$DEMO"
  # A fresh output file, so that the run asks nothing.
  rm -f QBX_Demo_Files/Interconnect.qbx
  "$DESK" 2>>"$IMAGES/../qbxdesk-stderr.txt" &
  desk=$!
  window=$(xdotool search --sync --onlyvisible --name "^Qbxdesk V1.0 - ")
  xdotool windowactivate --sync "$window"
  sleep 1
  xdotool key ctrl+r
  for _ in $(seq 100); do [ -e QBX_Demo_Files/Interconnect.qbx ] && break; sleep 0.1; done
  sleep 2
  import -window root "$IMAGES/qbxdesk-800x600.png"
  echo "wrote docs/images/qbxdesk-800x600.png"

  show_program
  import -window root "$IMAGES/qbxdesk-program-800x600.png"
  echo "wrote docs/images/qbxdesk-program-800x600.png"
  kill $desk
'
rm -f docs/qbxdesk-stderr.txt
xvfb-run -a -s "-screen 0 1280x1024x24" bash -euo pipefail -c "$program$shots"
xvfb-run -a -s "-screen 0 800x600x24" bash -euo pipefail -c "$program$small"
if [ -s docs/qbxdesk-stderr.txt ]; then
  echo "Qbxdesk printed on standard error:"
  cat docs/qbxdesk-stderr.txt
fi
rm -f docs/qbxdesk-stderr.txt
