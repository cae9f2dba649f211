#!/usr/bin/env bash
# From a fresh clone: installs what is missing, builds, and makes the Debian
# package qbx-tools_<version>-1_<arch>.deb in the build folder (set BUILD_DIR
# to change it), then lets lintian check it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
build_dir=${BUILD_DIR:-build}
(cd "$build_dir" && cpack -G DEB)
deb=$(ls -t "$build_dir"/qbx-tools_*.deb | head -n 1)
if command -v lintian >/dev/null; then
  lintian --tag-display-limit 0 "$deb"
fi
echo "Made $deb"
echo "Install it with: sudo apt install ./$deb"
