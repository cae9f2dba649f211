#!/usr/bin/env bash
# Makes the README's picture of a program's waveforms: GTKWave on a virtual
# display, opened on the demo program's `qbxdump --vcd` with the save file of
# `qbxdump --gtkw` (the signals in order, tap_state named, the first scans in
# view), timed at the TCK of the demo's configuration:
#
#   docs/images/waveform.png
#
# It builds nothing: build qbxdump first (scripts/build.sh), then run
#
#     bash scripts/waveform.sh [build folder]      (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build_dir=$(cd "${1:-${BUILD_DIR:-build}}" && pwd)

# Beyond the project's packages (the viewer, the virtual display and the
# window manager among them): a way to find a window and to photograph it.
bash scripts/setup.sh xdotool imagemagick

program=QBX_Demo_Files/Interconnect.qbx
[ -x "$build_dir/qbxdump" ] || { echo "waveform.sh: $build_dir/qbxdump is missing; build first" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/qbx-waveform.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$build_dir/qbxdump" --vcd --config ConfigFiles/QKA502.cfg --gtkw "$work/demo.gtkw" "$program" \
  > "$work/demo.vcd"

mkdir -p docs/images
export NO_AT_BRIDGE=1 WORK="$work" IMAGE="$root/docs/images/waveform.png" SCRIPTS="$root/scripts"
export XDG_CONFIG_HOME="$work/settings" HOME="$work"
xvfb-run -a -s "-screen 0 1280x1024x24" bash -euo pipefail -c '
  . "$SCRIPTS/openbox.sh"
  start_openbox
  viewer=""
  trap "kill \$viewer $wm 2>/dev/null || true" EXIT
  cd "$WORK"
  gtkwave --rcvar "splash_disable on" demo.vcd demo.gtkw >gtkwave.log 2>&1 &
  viewer=$!
  window=$(xdotool search --sync --onlyvisible --name "GTKWave")
  xdotool windowactivate --sync "$window"
  sleep 3
  import -frame -window "$window" "$IMAGE"
  echo "wrote docs/images/waveform.png"
'
