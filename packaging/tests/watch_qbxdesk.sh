#!/usr/bin/env bash
# Starts Qbxdesk in FOLDER on the current display, watches its windows, ends
# it again and prints what it showed: "help" when the help warning appears,
# "window" when the main window has been up for a while without it, "nothing"
# when neither shows in time.
#
# usage: watch_qbxdesk.sh QBXDESK FOLDER
set -uo pipefail
program=$1 folder=$2
mkdir -p "$folder"
(cd "$folder" && exec env NO_AT_BRIDGE=1 "$program" >/dev/null 2>&1) &
pid=$!
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null' EXIT
seen=nothing up=0
for ((i = 0; i < 120; i++)); do
  sleep 0.5
  tree=$(xwininfo -root -tree 2>/dev/null)
  if grep -q '"Help System Warning"' <<<"$tree"; then
    seen=help
    break
  fi
  # The warning would follow right after the window is shown; give it time.
  if grep -q '"Qbxdesk V1.0 - Untitled"' <<<"$tree"; then
    up=$((up + 1))
    if [ $up -ge 6 ]; then
      seen=window
      break
    fi
  fi
done
echo "$seen"
