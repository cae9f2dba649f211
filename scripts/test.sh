#!/usr/bin/env bash
# From a fresh clone: installs what is missing, builds, and runs every test;
# then builds everything again with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs the whole suite once more.
# The workbench tests open real windows, so both runs are under Xvfb. The
# server must not reset when its last client leaves: a reset between two GUI
# tests leaves the next one without a display.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bash scripts/setup.sh
export NO_AT_BRIDGE=1
jobs=$(nproc)
xvfb_args=(-a -s "-screen 0 1280x1024x24 -noreset")

bash scripts/build.sh
(cd "${BUILD_DIR:-build}" && xvfb-run "${xvfb_args[@]}" ctest --output-on-failure -j "$jobs")

if [ "${QBX_SKIP_SANITIZE:-0}" != 1 ]; then
  BUILD_DIR=build-sanitize BUILD_TYPE=Debug bash scripts/build.sh -DQBX_SANITIZE=ON
  # GTK and fontconfig keep allocations for the life of the process.
  export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
  (cd build-sanitize && xvfb-run "${xvfb_args[@]}" ctest --output-on-failure -j "$jobs")
fi
