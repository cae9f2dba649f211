#!/usr/bin/env bash
# From a fresh clone: installs what is missing, builds, and runs every test.
# The workbench tests open real windows, so the suite runs under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
cd "${BUILD_DIR:-build}"
export NO_AT_BRIDGE=1
xvfb-run -a ctest --output-on-failure -j "$(nproc)"
