#!/usr/bin/env bash
# From a fresh clone: installs what is missing, builds, and runs every test;
# builds the hex decoders' tests once more without SIMD and runs them; then
# builds everything again with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs the whole suite once more.
# The workbench tests open real windows, so both runs are under Xvfb, each
# with and without a window manager. The server must not reset when its last
# client leaves: a reset between two GUI tests leaves the next one without a
# display.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bash scripts/setup.sh
export NO_AT_BRIDGE=1
jobs=$(nproc)
xvfb_args=(-a -s "-screen 0 1280x1024x24 -noreset")

# Runs the whole suite on a bare display, then the window tests once more
# with a window manager (openbox), which sizes, places and focuses windows
# the way a desktop does.
run_suite() {
  (cd "$1" && xvfb-run "${xvfb_args[@]}" bash -euo pipefail -c '
    status=0
    ctest --output-on-failure -j "$1" || status=$?
    . "$2/openbox.sh"
    start_openbox
    trap "kill $wm 2>/dev/null || true" EXIT
    echo "== window tests again, under openbox"
    ctest --output-on-failure -j "$1" -L gui || status=$?
    exit "$status"
  ' _ "$jobs" "$root/scripts")
}

bash scripts/build.sh
run_suite "${BUILD_DIR:-build}"

# The hex decoders' scalar paths, which the SSE2 ones hide on x86-64: built
# without SIMD, only the tests that reach them (the bit vectors and digit
# buffer, and the scanner that finds short vectors in its input).
scalar_dir=${SCALAR_BUILD_DIR:-build-scalar}
cmake -S . -B "$scalar_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQBX_SIMD=OFF -DQBX_BUILD_WORKBENCH=OFF >/dev/null
cmake --build "$scalar_dir" -j "$jobs" --target bitvector_tests svf_tests
echo "== bit vector and scanner tests without SIMD"
"$scalar_dir/converter/bitvector/bitvector_tests" --gtest_brief=1
(cd "$scalar_dir/converter/svf" && ./svf_tests --gtest_brief=1)

if [ "${QBX_SKIP_SANITIZE:-0}" != 1 ]; then
  BUILD_DIR=build-sanitize BUILD_TYPE=Debug bash scripts/build.sh -DQBX_SANITIZE=ON
  # GTK and fontconfig keep allocations for the life of the process.
  export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
  run_suite build-sanitize
fi
