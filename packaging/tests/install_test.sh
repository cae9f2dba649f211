#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks the tree there
# (check_tree.sh), then starts the installed Qbxdesk from a folder that holds
# nothing of the project and checks that it finds its help book: without it,
# Qbxdesk shows the "Help System Warning" box at start-up. The same program
# copied away from its data folder must show that box, which proves the check
# can see it. The window check needs xvfb-run and xwininfo; without them it is
# left out with a note.
#
# usage: install_test.sh CMAKE BUILD_DIR SOURCE_DIR WORKBENCH(0|1)
set -uo pipefail
cmake=$1 build_dir=$2 SOURCE_DIR=$3 WORKBENCH=$4
SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/qbx-install-XXXXXX")
PREFIX=$SCRATCH/prefix
trap 'rm -rf "$SCRATCH"' EXIT
source "$(dirname "$0")/check_tree.sh"

if ! "$cmake" --install "$build_dir" --prefix "$PREFIX" >"$SCRATCH/install.log" 2>&1; then
  cat "$SCRATCH/install.log"
  echo "FAIL: cmake --install failed"
  exit 1
fi
check_tree

# On a display of its own, so that its windows cannot take the focus from
# the workbench's window tests that may run at the same time.
watch() {
  xvfb-run -a -s "-screen 0 1280x1024x24" bash "$(dirname "$0")/watch_qbxdesk.sh" "$@" 2>/dev/null
}
if [ "$WORKBENCH" = 1 ]; then
  if ! command -v xvfb-run >/dev/null || ! command -v xwininfo >/dev/null; then
    echo "note: no xvfb-run or no xwininfo (x11-utils); the installed Qbxdesk was not started"
  else
    mkdir -p "$SCRATCH/lonely/bin"
    cp "$PREFIX/bin/Qbxdesk" "$SCRATCH/lonely/bin/"
    seen=$(watch "$SCRATCH/lonely/bin/Qbxdesk" "$SCRATCH/elsewhere1")
    [ "$seen" = help ] || fail "a Qbxdesk without its data folder showed '$seen', not the help warning"
    seen=$(watch "$PREFIX/bin/Qbxdesk" "$SCRATCH/elsewhere2")
    [ "$seen" = window ] || fail "the installed Qbxdesk showed '$seen' instead of its window alone"
  fi
fi

[ $failures = 0 ] || exit 1
echo "installed tree in order"
