#!/usr/bin/env bash
# Whole-conversion benchmark: qbxconv against OpenOCD's SVF player on the same
# generated inputs, side by side.
#
#   bench/run.sh [--max-bits N] [--inputs DIR]
#
# Needs a built qbxconv (scripts/build.sh). Installs Debian's openocd and time
# packages when missing. MB/s is the SVF file size over the wall time of the
# whole run (start to exit, output written); peak is the maximum resident set.
# OpenOCD runs with the dummy adapter and `nil` (parse only); `ignore_error`
# is added so that it reads the whole file instead of stopping at the first
# TDO mismatch the dummy adapter reports.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
max_bits=1000000000
inputs=${TMPDIR:-/tmp}/qbx-bench-inputs
while [ $# -gt 0 ]; do
  case "$1" in
    --max-bits) max_bits=$2; shift 2 ;;
    --inputs) inputs=$2; shift 2 ;;
    *) echo "usage: bench/run.sh [--max-bits N] [--inputs DIR]" >&2; exit 2 ;;
  esac
done

qbxconv=${QBXCONV:-$root/build/qbxconv}
[ -x "$qbxconv" ] || { echo "no qbxconv at $qbxconv: run scripts/build.sh first" >&2; exit 1; }

need=()
command -v openocd >/dev/null || need+=(openocd)
[ -x /usr/bin/time ] || need+=(time)
if [ ${#need[@]} -gt 0 ]; then
  sudo_cmd=(); [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${need[@]}" >/dev/null
fi

python3 bench/gen_inputs.py "$inputs" --max-bits "$max_bits"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'DeviceType = QK502\n' > "$work/bench.cfg"

# measure CMD...: prints "seconds peak_kb" of one run; output discarded.
measure() {
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>&1 || true
  cat "$work/time" | tail -n 1
}

rate() { awk -v b="$1" -v s="$2" 'BEGIN { if (s < 0.005) s = 0.005; printf "%.0f", b / 1e6 / s }'; }

printf '| Input | Size (MB) | qbxconv MB/s | qbxconv peak (MB) | OpenOCD MB/s | OpenOCD peak (MB) | Speed ratio |\n'
printf '|---|---:|---:|---:|---:|---:|---:|\n'
for f in sdr_1e6 sdr_1e7 sdr_1e8 sdr_1e9 fpga_100mb scans_20k tiny_1e6; do
  svf="$inputs/$f.svf"
  [ -f "$svf" ] || continue
  bytes=$(stat -c %s "$svf")
  read -r qs qk < <(measure "$qbxconv" "$work/bench.cfg" "$svf" "$work/out.qbx")
  read -r os ok < <(measure openocd -c "adapter driver dummy" -c "transport select jtag" \
    -c "adapter speed 10000" -c "jtag newtap chip tap -irlen 8 -ircapture 0x1 -irmask 0x0" \
    -c init -c "svf $svf quiet nil ignore_error" -c shutdown)
  q=$(rate "$bytes" "$qs"); o=$(rate "$bytes" "$os")
  printf '| %s | %.1f | %s | %.1f | %s | %.1f | %sx |\n' "$f" "$(awk -v b="$bytes" 'BEGIN{print b/1e6}')" \
    "$q" "$(awk -v k="$qk" 'BEGIN{print k/1024}')" "$o" "$(awk -v k="$ok" 'BEGIN{print k/1024}')" \
    "$(awk -v a="$q" -v b="$o" 'BEGIN{ if (b < 1) b = 1; printf "%.1f", a / b }')"
done
