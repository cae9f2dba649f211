#!/usr/bin/env bash
# From a fresh clone: installs what is missing, builds only what the package
# holds (the programs, manual pages and icons: no tests, fuzz replays or
# benchmarks) in build-package/ (set BUILD_DIR to change it), makes the
# Debian package qbx-tools_<version>-1_<arch>.deb there and lets lintian
# check it. Extra arguments go to cmake (-DQBX_BUILD_WORKBENCH=OFF, say).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build_dir=${BUILD_DIR:-build-package}
# Installing must not build everything first: only the targets below exist
# in this build.
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQBX_BUILD_TESTS=OFF \
  -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON "$@"
targets=(qbxconv qbxdump packaging_files)
if grep -q '^QBX_BUILD_WORKBENCH:BOOL=ON' "$build_dir/CMakeCache.txt"; then
  targets+=(Qbxdesk)
fi
cmake --build "$build_dir" -j "$(nproc)" --target "${targets[@]}"
(cd "$build_dir" && cpack -G DEB)
deb=$(ls -t "$build_dir"/qbx-tools_*.deb | head -n 1)
if command -v lintian >/dev/null; then
  lintian -I --pedantic --tag-display-limit 0 "$deb"
fi
echo "Made $deb"
echo "Install it with: sudo apt install ./$deb"
