#!/usr/bin/env bash
# Builds the Debian package with CPack, unpacks it into a scratch root
# (dpkg-deb -x) and checks the tree there as the install test does
# (check_tree.sh), together with the package's control fields; lintian, when
# installed, must report no errors. Skips (status 77) without cpack's helpers.
#
# usage: package_test.sh CPACK BUILD_DIR SOURCE_DIR WORKBENCH(0|1)
set -uo pipefail
cpack=$1 build_dir=$2 SOURCE_DIR=$3 WORKBENCH=$4
for tool in dpkg-deb dpkg-shlibdeps file; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is not installed (scripts/setup.sh installs it)"
    exit 77
  fi
done
SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/qbx-package-XXXXXX")
trap 'rm -rf "$SCRATCH"' EXIT
source "$(dirname "$0")/check_tree.sh"

if ! (cd "$build_dir" && "$cpack" -G DEB -B "$SCRATCH/out") >"$SCRATCH/cpack.log" 2>&1; then
  cat "$SCRATCH/cpack.log"
  echo "FAIL: cpack failed"
  exit 1
fi
debs=("$SCRATCH"/out/qbx-tools_*.deb)
if [ ${#debs[@]} != 1 ] || [ ! -f "${debs[0]}" ]; then
  echo "FAIL: cpack made no single qbx-tools package: $(ls "$SCRATCH/out")"
  exit 1
fi
deb=${debs[0]}
echo "package: ${deb##*/}"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = qbx-tools ] || fail "package name $(field Package)"
[[ $(field Version) == 2.100-1 ]] || fail "version $(field Version)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer field"
[ "$(dpkg-deb -f "$deb" Description | wc -l)" -gt 3 ] || fail "no long description"
# Worked out from the programs' libraries, so it names at least the C library,
# and with the workbench the toolkit.
depends=$(field Depends)
echo "Depends: $depends"
[[ $depends == *libc6* ]] || fail "Depends does not name libc6: '$depends'"
if [ "$WORKBENCH" = 1 ]; then
  [[ $depends == *libwx_gtk3u_core* || $depends == *libwxgtk3.2* ]] ||
    fail "Depends does not name the toolkit: '$depends'"
fi

# The completion scripts need bash-completion, which a minimal system lacks.
[[ $(field Recommends) == *bash-completion* ]] ||
  fail "Recommends does not name bash-completion: '$(field Recommends)'"

dpkg-deb -x "$deb" "$SCRATCH/root"
PREFIX=$SCRATCH/root/usr
check_tree
[ -s "$PREFIX/share/doc/qbx-tools/copyright" ] || fail "no copyright file"
[ -s "$PREFIX/share/doc/qbx-tools/changelog.Debian.gz" ] || fail "no Debian changelog"
# Nothing outside /usr.
others=$(cd "$SCRATCH/root" && ls -A | grep -vx usr)
[ -z "$others" ] || fail "the package installs outside /usr: $others"

if command -v lintian >/dev/null; then
  # Run as root, lintian says so on every run; that is not about the package.
  lintian --tag-display-limit 0 "$deb" >"$SCRATCH/lintian.txt" 2>&1
  cat "$SCRATCH/lintian.txt"
  grep -q '^E:' "$SCRATCH/lintian.txt" && fail "lintian reports errors"
  # The programs carry Debian's hardening, whichever way they were built.
  lintian -I --pedantic --tag-display-limit 0 "$deb" 2>&1 | grep 'hardening-' &&
    fail "lintian finds hardening missing"
else
  echo "note: lintian is not installed; the package was not linted"
fi

[ $failures = 0 ] || exit 1
echo "package in order"
