#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and run.
# Safe to run again: packages already present are left alone, and apt is
# only consulted when something is missing. Arguments name further packages
# (the picture scripts' viewers and tools).
set -euo pipefail

packages=(
  g++ cmake make pkg-config
  bison flex
  googletest libgtest-dev libgmock-dev
  libwxgtk3.2-dev
  xvfb xauth openbox x11-utils
  python3
  dpkg-dev file lintian
  man-db groff-base desktop-file-utils librsvg2-bin
  openocd
  sigrok-cli libsigrokdecode4
  gtkwave
)
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
