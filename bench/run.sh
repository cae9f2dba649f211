#!/usr/bin/env bash
# Whole-conversion benchmark: qbxconv against OpenOCD's SVF player and against
# the "hex floor", on the same generated inputs, side by side in one run.
#
#   bench/run.sh [--max-bits N] [--inputs DIR] [--runs N] [--only NAME...]
#   bench/run.sh --callgrind [COUNT]
#   bench/run.sh --reading [SCANS]
#
# Needs a built qbxconv (scripts/build.sh). Installs Debian's openocd and time
# packages when missing. MB/s is the SVF file size over the best CPU time (user
# + system, start to exit, output written) of --runs runs, taken in turns with
# OpenOCD's and the floor's so that all three meet the same load: on a machine shared
# with other work, wall time mostly measures the wait for a core. Peak is the
# largest resident set seen in those runs. OpenOCD runs with the dummy adapter and `nil` (parse
# only); `ignore_error` is added so that it reads the whole file instead of
# stopping at the first TDO mismatch the dummy adapter reports. The hex floor
# (bench/hex_floor.c, built here) reads the file and turns its hex digits into
# bytes, nothing more: the speed a converter of long vectors can hope for.
# The two ratios are qbxconv's speed over OpenOCD's and over the floor's.
# The last two columns are those of qbxconv -V, which checks the program
# against the SVF before it takes the output name: its best CPU time over the
# plain conversion's, and its peak resident memory.
#
# After the table, the XSVF twin of the FPGA input (qbxdump --xsvf of its
# program): qbxconv's MB/s of XSVF and peak memory, and its speed per scan bit
# over the SVF's (the SVF's CPU time over the XSVF's: 1.00 or more when XSVF
# converts at least as fast per scan bit).
#
# --reading compares qbxdump's reading of a program with qbxconv's writing of
# it: the best CPU time of converting the SVF, and of validating (--max-lines
# 1), listing, tracing, and both as JSON, on the program of SCANS tiny scans
# (default 14000000, 250 MB of SVF) and of the 10^9-bit SDR; with peak memory.
#
# --callgrind counts the instructions qbxconv spends per short command: it
# converts COUNT (default 10000) and 2*COUNT short commands under callgrind
# and divides the difference by COUNT, so that start-up costs drop out.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
max_bits=1000000000
inputs=${TMPDIR:-/tmp}/qbx-bench-inputs
runs=3
only=()
callgrind=0
reading=0
while [ $# -gt 0 ]; do
  case "$1" in
    --max-bits) max_bits=$2; shift 2 ;;
    --inputs) inputs=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --only) only+=("$2"); shift 2 ;;
    --reading)
      reading=14000000
      if [[ ${2:-} =~ ^[0-9]+$ ]]; then reading=$2; shift; fi
      shift ;;
    --callgrind)
      callgrind=10000
      if [[ ${2:-} =~ ^[0-9]+$ ]]; then callgrind=$2; shift; fi
      shift ;;
    *) echo "usage: bench/run.sh [--max-bits N] [--inputs DIR] [--runs N] [--only NAME...] | --callgrind [COUNT] | --reading [SCANS]" >&2
       exit 2 ;;
  esac
done

qbxconv=${QBXCONV:-$root/build/qbxconv}
[ -x "$qbxconv" ] || { echo "no qbxconv at $qbxconv: run scripts/build.sh first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'DeviceType = QK502\n' > "$work/bench.cfg"

if [ "$callgrind" -gt 0 ]; then
  command -v valgrind >/dev/null || { echo "valgrind is needed for --callgrind" >&2; exit 1; }
  ir() {
    python3 bench/gen_inputs.py --short "$1" "$work/short.svf"
    valgrind --tool=callgrind --callgrind-out-file="$work/cg.out" \
      "$qbxconv" "$work/bench.cfg" "$work/short.svf" "$work/out.qbx" >/dev/null 2>&1
    awk '/^summary:/ { print $2 }' "$work/cg.out"
  }
  one=$(ir "$callgrind"); two=$(ir $((2 * callgrind)))
  awk -v a="$one" -v b="$two" -v n="$callgrind" \
    'BEGIN { printf "instructions per short command: %.0f (%d commands: %d, %d commands: %d)\n", (b - a) / n, n, a, 2 * n, b }'
  exit 0
fi

need=()
command -v openocd >/dev/null || need+=(openocd)
[ -x /usr/bin/time ] || need+=(time)
command -v cc >/dev/null || need+=(gcc)
if [ ${#need[@]} -gt 0 ]; then
  sudo_cmd=(); [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${need[@]}" >/dev/null
fi

cc -O2 -o "$work/hex_floor" bench/hex_floor.c
python3 bench/gen_inputs.py "$inputs" --max-bits "$max_bits"

# measure [--fresh FILE] OUT CMD... [--- ...]...: runs each CMD $runs times, in
# turns, with standard output into its OUT, and prints "cpu_seconds
# wall_seconds peak_kb" for each on a line of its own (bench/measure.py).
# qbxconv's QBX file is removed before each run (--fresh), as the floor's
# output is opened afresh for it: rewriting a file that exists costs the
# writer tens of percent more on ext4, which flushes a truncated and
# rewritten file when it is closed.
measure() { python3 bench/measure.py "$runs" "$@"; }

rate() { awk -v b="$1" -v s="$2" 'BEGIN { if (s < 0.0005) s = 0.0005; printf "%.1f", b / 1e6 / s }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
mb() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }

if [ "$reading" -gt 0 ]; then
  qbxdump=${QBXDUMP:-$root/build/qbxdump}
  [ -x "$qbxdump" ] || { echo "no qbxdump at $qbxdump: run scripts/build.sh first" >&2; exit 1; }
  mkdir -p "$inputs"
  [ -f "$inputs/tiny_$reading.svf" ] || python3 bench/gen_inputs.py --tiny "$reading" "$inputs/tiny_$reading.svf"
  python3 bench/gen_inputs.py "$inputs" --max-bits 1000000000 > /dev/null
  printf '| Program | QBX (MB) | convert (s) | validate (s) | listing (s) | trace (s) | JSON (s) | JSON trace (s) | peak (MB) |\n'
  printf '|---|---:|---:|---:|---:|---:|---:|---:|---:|\n'
  for f in "tiny_$reading" sdr_1e9; do
    "$qbxconv" "$work/bench.cfg" "$inputs/$f.svf" "$work/$f.qbx" > /dev/null
    times=() peak=0
    while read -r cpu _ kb; do
      times+=("$cpu")
      [ "$kb" -gt "$peak" ] && peak=$kb
    done < <(measure \
      --fresh "$work/again.qbx" /dev/null "$qbxconv" "$work/bench.cfg" "$inputs/$f.svf" "$work/again.qbx" --- \
      /dev/null "$qbxdump" --max-lines 1 "$work/$f.qbx" --- /dev/null "$qbxdump" "$work/$f.qbx" --- \
      /dev/null "$qbxdump" --trace "$work/$f.qbx" --- /dev/null "$qbxdump" --json "$work/$f.qbx" --- \
      /dev/null "$qbxdump" --trace --json "$work/$f.qbx")
    printf '| %s | %.0f | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %s |\n' "$f" \
      "$(awk -v b="$(stat -L -c %s "$work/$f.qbx")" 'BEGIN{print b/1e6}')" "${times[@]}" "$(mb "$peak")"
  done
  exit 0
fi

printf '| Input | Size (MB) | qbxconv MB/s | qbxconv peak (MB) | OpenOCD MB/s | OpenOCD peak (MB) | hex floor MB/s | vs OpenOCD | vs hex floor | -V / plain | -V peak (MB) |\n'
printf '|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n'
for f in sdr_1e6 sdr_1e7 sdr_1e8 sdr_1e9 fpga_100mb scans_20k tiny_1e6 short_1e6; do
  svf="$inputs/$f.svf"
  [ -f "$svf" ] || continue
  if [ ${#only[@]} -gt 0 ] && [[ " ${only[*]} " != *" $f "* ]]; then continue; fi
  bytes=$(stat -L -c %s "$svf")
  # They take turns, so that a slow spell of the machine hits them alike.
  { read -r qs _ qk; read -r vs _ vk; read -r os _ ok; read -r hs _ _; } < <(measure \
    --fresh "$work/out.qbx" /dev/null "$qbxconv" "$work/bench.cfg" "$svf" "$work/out.qbx" --- \
    --fresh "$work/checked.qbx" /dev/null "$qbxconv" "$work/bench.cfg" "$svf" "$work/checked.qbx" -V --- \
    /dev/null openocd -c "adapter driver dummy" -c "transport select jtag" \
    -c "adapter speed 10000" -c "jtag newtap chip tap -irlen 8 -ircapture 0x1 -irmask 0x0" \
    -c init -c "svf $svf quiet nil ignore_error" -c shutdown --- \
    "$work/floor.bin" "$work/hex_floor" "$svf")
  q=$(rate "$bytes" "$qs"); o=$(rate "$bytes" "$os"); h=$(rate "$bytes" "$hs")
  printf '| %s | %.1f | %s | %s | %s | %s | %s | %sx | %s | %s | %s |\n' "$f" "$(awk -v b="$bytes" 'BEGIN{print b/1e6}')" \
    "$q" "$(mb "$qk")" "$o" "$(mb "$ok")" "$h" "$(ratio "$q" "$o")" "$(ratio "$q" "$h")" \
    "$(ratio "$vs" "$qs")" "$(mb "$vk")"
done

# The XSVF twin of the FPGA input: the same program written by qbxdump --xsvf,
# converted by qbxconv. The same scan bits as the SVF, so the two CPU times
# compare the cost per scan bit of reading either form.
twin=fpga_100mb
if [ -f "$inputs/$twin.svf" ] && { [ ${#only[@]} -eq 0 ] || [[ " ${only[*]} " == *" $twin "* ]]; }; then
  qbxdump=${QBXDUMP:-$root/build/qbxdump}
  [ -x "$qbxdump" ] || { echo "no qbxdump at $qbxdump: run scripts/build.sh first" >&2; exit 1; }
  "$qbxconv" "$work/bench.cfg" "$inputs/$twin.svf" "$work/twin.qbx" > /dev/null
  "$qbxdump" --xsvf "$work/twin.qbx" > "$work/$twin.xsvf"
  { read -r ss _ _; read -r xs _ xk; } < <(measure \
    --fresh "$work/out.qbx" /dev/null "$qbxconv" "$work/bench.cfg" "$inputs/$twin.svf" "$work/out.qbx" --- \
    --fresh "$work/xout.qbx" /dev/null "$qbxconv" "$work/bench.cfg" "$work/$twin.xsvf" "$work/xout.qbx")
  cmp -s "$work/out.qbx" "$work/xout.qbx" || echo "note: the XSVF twin converts to other bytes than the SVF" >&2
  xbytes=$(stat -L -c %s "$work/$twin.xsvf")
  printf '\n| XSVF twin | Size (MB) | qbxconv MB/s | qbxconv peak (MB) | SVF CPU (s) | XSVF CPU (s) | XSVF speed per scan bit / SVF |\n'
  printf '|---|---:|---:|---:|---:|---:|---:|\n'
  printf '| %s.xsvf | %.1f | %s | %s | %.2f | %.2f | %s |\n' "$twin" "$(awk -v b="$xbytes" 'BEGIN{print b/1e6}')" \
    "$(rate "$xbytes" "$xs")" "$(mb "$xk")" "$ss" "$xs" "$(ratio "$ss" "$xs")"
fi
