#!/usr/bin/env bash
# Makes the README's picture of a program's waveforms: GTKWave on a virtual
# display, showing the signals of `qbxdump --vcd` for the demo program
# (tck, tms, tdi, tdo, mask, trst, in that order) over its first scans:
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
"$build_dir/qbxdump" --vcd "$program" > "$work/demo.vcd"

# The first scan starts after the clocks of the state moves and runs before
# it; the picture shows it and the two scans after it (80 clocks).
before=$("$build_dir/qbxdump" --trace "$program" | awk '
  /^(SIR|SDR|SXR) / { print n; exit }
  /^STATE / { sub(/.*tms=/, ""); sub(/ .*/, ""); n += length($0) }
  /^RUN / { split($0, f, /[ =]/); n += length(f[3]) + f[5] + length(f[7]) }')
read -r from to < <(awk -v first=$((before + 1)) -v last=$((before + 80)) '
  /^#/ { t = substr($0, 2) }
  /^1c$/ { n++; if (n == first) start = t - 1; if (n == last) { print start, t; exit } }' \
  "$work/demo.vcd")

cat > "$work/view.tcl" <<EOF
gtkwave::addSignalsFromList {qk502.tck qk502.tms qk502.tdi qk502.tdo qk502.mask qk502.trst}
gtkwave::setZoomRangeTimes $from $to
gtkwave::setWindowStartTime $from
EOF

mkdir -p docs/images
export NO_AT_BRIDGE=1 WORK="$work" IMAGE="$root/docs/images/waveform.png" SCRIPTS="$root/scripts"
export XDG_CONFIG_HOME="$work/settings" HOME="$work"
xvfb-run -a -s "-screen 0 1280x1024x24" bash -euo pipefail -c '
  . "$SCRIPTS/openbox.sh"
  start_openbox
  viewer=""
  trap "kill \$viewer $wm 2>/dev/null || true" EXIT
  cd "$WORK"
  gtkwave --rcvar "splash_disable on" --rcvar "do_initial_zoom_fit off" \
    -S view.tcl demo.vcd >gtkwave.log 2>&1 &
  viewer=$!
  window=$(xdotool search --sync --onlyvisible --name "GTKWave")
  xdotool windowsize --sync "$window" 1200 440
  xdotool windowactivate --sync "$window"
  sleep 3
  import -frame -window "$window" "$IMAGE"
  echo "wrote docs/images/waveform.png"
'
