#!/usr/bin/env bash
# From a fresh clone: installs what is missing, builds, and converts the demo
# interconnect test with the demo controller settings into
# QBX_Demo_Files/Interconnect.qbx, the file the workbench's default script names,
# with the default script's options (-IUNK -FUNK), so that the file, this
# script and Run Script in a fresh Qbxdesk give the same bytes. Extra
# arguments are further options.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
build_dir=${BUILD_DIR:-build}
mkdir -p QBX_Demo_Files
"$build_dir/qbxconv" ConfigFiles/QKA502.cfg SVF_Demo_Files/Interconnect.svf QBX_Demo_Files/Interconnect.qbx \
  -IUNK -FUNK "$@"
