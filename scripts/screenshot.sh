#!/usr/bin/env bash
# Makes docs/images/qbxdesk.png: the Qbxdesk window after Run Script on the
# demo, on a virtual display. It builds nothing: build Qbxdesk and qbxconv
# first (scripts/build.sh), then run
#
#     bash scripts/screenshot.sh [build folder]      (default: build)
#
# Qbxdesk is started from the repository root, where its default script finds
# the demo files; the QBX file the run writes is removed again afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build_dir=$(cd "${1:-${BUILD_DIR:-build}}" && pwd)
out=docs/images/qbxdesk.png

# What this script needs beyond the build's own packages: a virtual display,
# a way to press keys in it and a way to photograph a window.
packages=(xvfb xauth xdotool imagemagick)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -ne 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

for f in "$build_dir/Qbxdesk" "$build_dir/qbxconv" ConfigFiles/QKA502.cfg SVF_Demo_Files/Interconnect.svf; do
  [ -e "$f" ] || { echo "screenshot.sh: '$f' is missing; build first" >&2; exit 1; }
done

# The run must not ask about an existing output file or a missing folder, and
# must leave the tree as it found it.
qbx=QBX_Demo_Files/Interconnect.qbx
made_folder=0
[ -d QBX_Demo_Files ] || { mkdir QBX_Demo_Files; made_folder=1; }
backup=""
if [ -e "$qbx" ]; then
  backup=$(mktemp)
  mv "$qbx" "$backup"
fi
restore() {
  rm -f "$qbx"
  [ -n "$backup" ] && mv "$backup" "$qbx"
  [ "$made_folder" -eq 1 ] && rmdir QBX_Demo_Files 2>/dev/null
  return 0
}
trap restore EXIT

mkdir -p "$(dirname "$out")"
export NO_AT_BRIDGE=1 QBXDESK="$build_dir/Qbxdesk" OUT="$root/$out" QBX="$root/$qbx"
xvfb-run -a -s "-screen 0 1280x1024x24" bash -euo pipefail -c '
  "$QBXDESK" &
  desk=$!
  trap "kill $desk 2>/dev/null || true" EXIT
  window=$(xdotool search --sync --onlyvisible --name "^Qbxdesk V1.0 - ")
  xdotool windowfocus --sync "$window"
  sleep 1
  # Focus starts in the configuration field; Run Script comes after the three
  # file boxes (field and Browse each) and the five option controls.
  xdotool key --delay 50 Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab
  xdotool key space
  for _ in $(seq 100); do [ -s "$QBX" ] && break; sleep 0.1; done
  [ -s "$QBX" ] || { echo "screenshot.sh: the run wrote no QBX file" >&2; exit 1; }
  sleep 1
  import -window "$window" "$OUT"
'
echo "wrote $out"
