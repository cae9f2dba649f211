#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks the tree there
# (check_tree.sh), then starts the installed Qbxdesk from a folder that holds
# nothing of the project and checks that it finds its help book: without it,
# Qbxdesk shows the "Help System Warning" box at start-up. The same program
# copied away from its data folder must show that box, which proves the check
# can see it. The window check needs a display and xwininfo; without them it
# is left out with a note.
#
# usage: install_test.sh CMAKE BUILD_DIR SOURCE_DIR WORKBENCH(0|1)
set -uo pipefail
cmake=$1 build_dir=$2 SOURCE_DIR=$3 WORKBENCH=$4
SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/qbx-install-XXXXXX")
PREFIX=$SCRATCH/prefix
qbxdesk_pids=()
cleanup() {
  local pid
  for pid in "${qbxdesk_pids[@]}"; do kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
  rm -rf "$SCRATCH"
}
trap cleanup EXIT
source "$(dirname "$0")/check_tree.sh"

if ! "$cmake" --install "$build_dir" --prefix "$PREFIX" >"$SCRATCH/install.log" 2>&1; then
  cat "$SCRATCH/install.log"
  echo "FAIL: cmake --install failed"
  exit 1
fi
check_tree

# Starts Qbxdesk from an empty folder, watches its windows and ends it again.
# Sets seen to "help" when the help warning shows, "window" when the main
# window has been up for a while without it, "nothing" when neither shows in
# time.
start_and_watch() {
  local program=$1 folder=$2 tree i up=0 pid
  mkdir -p "$folder"
  (cd "$folder" && exec env NO_AT_BRIDGE=1 "$program" >/dev/null 2>&1) &
  pid=$!
  qbxdesk_pids+=("$pid")
  seen=nothing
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
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
}

if [ "$WORKBENCH" = 1 ]; then
  if [ -z "${DISPLAY:-}" ] || ! command -v xwininfo >/dev/null; then
    echo "note: no display or no xwininfo (x11-utils); the installed Qbxdesk was not started"
  else
    mkdir -p "$SCRATCH/lonely/bin"
    cp "$PREFIX/bin/Qbxdesk" "$SCRATCH/lonely/bin/"
    start_and_watch "$SCRATCH/lonely/bin/Qbxdesk" "$SCRATCH/elsewhere1"
    [ "$seen" = help ] || fail "a Qbxdesk without its data folder showed '$seen', not the help warning"
    start_and_watch "$PREFIX/bin/Qbxdesk" "$SCRATCH/elsewhere2"
    [ "$seen" = window ] || fail "the installed Qbxdesk showed '$seen' instead of its window alone"
  fi
fi

[ $failures = 0 ] || exit 1
echo "installed tree in order"
