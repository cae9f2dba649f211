# Checks an installed tree below PREFIX: every file in its place, the manual
# pages render without warnings, the desktop entry validates, the completion
# completes, and the installed programs convert and check the installed demo.
# Sourced by the install and package tests; the caller sets PREFIX, WORKBENCH
# (1 when the workbench is part of the tree) and SCRATCH (a folder to write
# in), and collects failures with fail().

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

check_files() {
  local files=(
    bin/qbxconv bin/qbxdump
    share/qbxdesk/Qbxdesk_Help/Qbxdesk_Help.hhp
    share/qbxdesk/ConfigFiles/QKA502.cfg
    share/qbxdesk/SVF_Demo_Files/Interconnect.svf
    share/qbxdesk/QBX_Demo_Files/Interconnect.qbx
    share/man/man1/qbxconv.1.gz share/man/man1/qbxdump.1.gz share/man/man5/qbxconv.cfg.5.gz
    share/bash-completion/completions/qbxconv share/bash-completion/completions/qbxdump
  )
  if [ "$WORKBENCH" = 1 ]; then
    files+=(
      bin/Qbxdesk share/man/man1/Qbxdesk.1.gz
      share/applications/qbxdesk.desktop
      share/icons/hicolor/48x48/apps/qbxdesk.png
      share/icons/hicolor/256x256/apps/qbxdesk.png
      share/icons/hicolor/scalable/apps/qbxdesk.svg
    )
  fi
  local f
  for f in "${files[@]}"; do
    [ -s "$PREFIX/$f" ] || fail "missing or empty: $f"
  done
  for f in bin/qbxconv bin/qbxdump; do
    [ -x "$PREFIX/$f" ] || fail "not executable: $f"
  done
  # The help book goes whole: every page of the source folder is installed.
  local page
  for page in "$SOURCE_DIR"/Qbxdesk_Help/*; do
    [ -f "$PREFIX/share/qbxdesk/Qbxdesk_Help/${page##*/}" ] ||
      fail "help page not installed: ${page##*/}"
  done
  if [ "$WORKBENCH" = 1 ] && command -v file >/dev/null; then
    file -b "$PREFIX/share/icons/hicolor/48x48/apps/qbxdesk.png" | grep -q 'PNG image data, 48 x 48' ||
      fail "the 48 px icon is not a 48 x 48 PNG"
  fi
}

check_man_pages() {
  if ! command -v man >/dev/null; then
    echo "note: man is not installed; manual pages not rendered"
    return
  fi
  local page text
  for page in "$PREFIX"/share/man/man*/*.gz; do
    text=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$text" ] || fail "man warns about ${page##*/}: $text"
    MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q '^NAME' || fail "${page##*/} renders no NAME section"
  done
}

check_desktop_entry() {
  [ "$WORKBENCH" = 1 ] || return 0
  local entry=$PREFIX/share/applications/qbxdesk.desktop
  if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$entry" || fail "desktop-file-validate rejects qbxdesk.desktop"
  else
    echo "note: desktop-file-validate is not installed; entry not validated"
  fi
  grep -qx 'Exec=Qbxdesk' "$entry" || fail "the desktop entry does not start Qbxdesk"
  grep -qx 'Icon=qbxdesk' "$entry" || fail "the desktop entry does not name the installed icon"
}

# Completes the words given (the last one is being completed) and prints the
# candidates, sorted, on one line.
complete_words() {
  local program=$1
  shift
  (cd "$SCRATCH/completion" &&
    bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMPREPLY=()
             "$(complete -p "$1" | sed "s/.*-F \([^ ]*\) .*/\1/")"
             printf "%s\n" "${COMPREPLY[@]}" | LC_ALL=C sort | tr "\n" " "' \
      - "$PREFIX/share/bash-completion/completions/$program" "$program" "$@")
}

check_completion() {
  mkdir -p "$SCRATCH/completion/sub"
  touch "$SCRATCH"/completion/{a.cfg,b.svf,c.qbx,d.txt,e.XSVF,f.gtkw}
  local got want
  while IFS='|' read -r program words want; do
    # shellcheck disable=SC2086  # the words are split on purpose; '' stands for an empty word
    got=$(eval complete_words "$program" $words)
    got=${got% }
    [ "$got" = "$want" ] || fail "completing '$program $words': got '$got', want '$want'"
  done <<'CASES'
qbxconv|''|a.cfg sub
qbxconv|a.cfg -QW ''|b.svf e.XSVF sub
qbxconv|a.cfg b.svf ''|c.qbx sub
qbxconv|-I|-ICDR -ICIR -IDRCAPTURE -IDRPAUSE -IDRSHIFT -IIDLE -IIRCAPTURE -IIRPAUSE -IIRSHIFT -IPDR -IPIR -IRESET -IRTI -ISDR -ISIR -ITLR -IUNK
qbxconv|-Fdrp|-Fdrpause
qbxconv|-Ip|-Ipdr -Ipir
qbxconv|-fs|-fsdr -fsir
qbxconv|-E|-EB -EL -EN
qbxconv|-Q|-QE -QW
qbxdump|''|c.qbx sub
qbxdump|--svf ''|c.qbx sub
qbxdump|--vcd --max-clocks ''|
qbxdump|--vcd --gtkw ''|f.gtkw sub
qbxdump|--gt|--gtkw
qbxdump|--tr|--trace
qbxdump|--max|--max-clocks --max-lines
CASES
}

check_programs() {
  local share=$PREFIX/share/qbxdesk work=$SCRATCH/work
  mkdir -p "$work"
  # From a folder that holds nothing of the project, with the options of
  # Qbxdesk's demo script.
  (cd "$work" && "$PREFIX/bin/qbxconv" "$share/ConfigFiles/QKA502.cfg" \
    "$share/SVF_Demo_Files/Interconnect.svf" demo.qbx -IUNK -FUNK >console.txt 2>&1)
  local status=$?
  [ $status = 0 ] || fail "installed qbxconv converts the demo with status $status: $(cat "$work/console.txt")"
  cmp -s "$work/demo.qbx" "$share/QBX_Demo_Files/Interconnect.qbx" ||
    fail "the demo converts into another program than the one installed with it"
  (cd "$work" && "$PREFIX/bin/qbxdump" --trace demo.qbx >trace.txt 2>&1) ||
    fail "installed qbxdump rejects the demo program: $(cat "$work/trace.txt")"
  grep -q '^SDR ' "$work/trace.txt" || fail "the demo's trace shows no SDR"
}

check_tree() {
  check_files
  check_man_pages
  check_desktop_entry
  check_completion
  check_programs
}
