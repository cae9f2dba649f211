#!/usr/bin/env bash
# Qbxdesk --help and -h print the usage text on standard output and end with
# status 0 without a display; a usage text that cannot be written is a
# failure. Without a display and without a request for help, the program must
# fail, which shows that the display really is gone.
#   usage_test.sh QBXDESK
set -uo pipefail
qbxdesk=$1
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }
nodisplay() { env -u DISPLAY -u WAYLAND_DISPLAY timeout 30 "$@"; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

for args in "--help" "-h" "a.cfg b.svf c.qbx -QW --help"; do
  # shellcheck disable=SC2086  # the words are meant to be split
  nodisplay "$qbxdesk" $args >"$scratch/out" 2>"$scratch/err"
  status=$?
  [ "$status" -eq 0 ] || fail "Qbxdesk $args ended with status $status"
  head -n 1 "$scratch/out" | grep -q '^Usage: Qbxdesk \[config file \[svf file \[qbx file \[option\.\.\.\]\]\]\]$' ||
    fail "Qbxdesk $args did not start with the usage line: $(head -n 1 "$scratch/out")"
  grep -q -- '-h, --help' "$scratch/out" || fail "Qbxdesk $args does not list -h and --help"
  [ ! -s "$scratch/err" ] || fail "Qbxdesk $args wrote on standard error: $(cat "$scratch/err")"
done

if nodisplay "$qbxdesk" --help >/dev/full 2>"$scratch/err"; then
  fail "Qbxdesk --help into a full device ended with status 0"
fi
grep -q 'could not be written' "$scratch/err" || fail "no word about the unwritten usage text"

if nodisplay "$qbxdesk" >/dev/null 2>&1; then
  fail "Qbxdesk started without a display, so the test proves nothing"
fi
exit "$failed"
