# bash completion for qbxconv and qbxdump                  -*- shell-script -*-
#
# Installed once under each program's name, so that bash-completion loads it
# for whichever of the two is completed first.

# Adds to COMPREPLY the folders and the files whose names end in one of the
# extensions given (any letter case), below the word being completed.
_qbx_tools_files() {
  local cur=$1 ext pattern
  shift
  local IFS=$'\n'
  COMPREPLY+=($(compgen -d -- "$cur"))
  for ext in "$@"; do
    # "cfg" becomes "*.[cC][fF][gG]"; -X drops what does not match.
    pattern='*.'
    local i c
    for ((i = 0; i < ${#ext}; i++)); do
      c=${ext:i:1}
      pattern+="[${c,}${c^}]"
    done
    COMPREPLY+=($(compgen -f -X "!$pattern" -- "$cur"))
  done
  compopt -o filenames 2>/dev/null
}

# qbxconv <config file> <input file> <output file> [options]
# Every option is a whole word (-QW, -QE, -EL, -EB, -EN, -L, -I<state>,
# -F<state>, -h): a word completes only to one of those.
_qbxconv() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  COMPREPLY=()
  case $cur in
    -[iIfF]*)
      # The short names and the SVF names of the same states.
      local states="UNK TLR RTI PIR PDR SIR SDR CIR CDR RESET IDLE IRPAUSE DRPAUSE IRSHIFT DRSHIFT
                    IRCAPTURE DRCAPTURE" s
      for s in $states; do
        [[ ${cur:0:2}$s == "$cur"* ]] && COMPREPLY+=("${cur:0:2}$s")
      done
      # A state name may be typed in lower case, too.
      if [ ${#COMPREPLY[@]} -eq 0 ]; then
        for s in $states; do
          [[ ${cur:0:2}${s,,} == "$cur"* ]] && COMPREPLY+=("${cur:0:2}${s,,}")
        done
      fi
      return
      ;;
    -[eE]*)
      local o
      for o in L B N; do
        [[ ${cur:0:2}$o == "$cur"* ]] && COMPREPLY+=("${cur:0:2}$o")
      done
      return
      ;;
    -*)
      COMPREPLY=($(compgen -W "-QW -QE -EL -EB -EN -L -I -F -V -h" -- "$cur"))
      # -I and -F need a state name right after them.
      [ ${#COMPREPLY[@]} -eq 1 ] && [[ ${COMPREPLY[0]} == -[IF] ]] && compopt -o nospace 2>/dev/null
      return
      ;;
  esac
  # Which of the three file names is this word? Options do not count.
  local i n=0
  for ((i = 1; i < COMP_CWORD; i++)); do
    [[ ${COMP_WORDS[i]} == -* ]] || ((n++))
  done
  case $n in
    0) _qbx_tools_files "$cur" cfg ;;
    1) _qbx_tools_files "$cur" svf xsvf ;;
    2) _qbx_tools_files "$cur" qbx ;;
  esac
}

# qbxdump [--trace] [--json] [--full] [--max-lines N] [--tck HZ] FILE.qbx
# qbxdump --svf FILE.qbx;  qbxdump --xsvf FILE.qbx
# qbxdump --vcd [--max-clocks N] [--tck HZ | --config CFG] [--gtkw FILE.gtkw] FILE.qbx
# qbxdump --diff [--ignore-interrupt-writes] A.qbx B.qbx
# qbxdump --check [--config CFG] [-I<state>] [-F<state>] FILE.svf|FILE.xsvf FILE.qbx
_qbxdump() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=
  [ "$COMP_CWORD" -gt 0 ] && prev=${COMP_WORDS[COMP_CWORD - 1]}
  COMPREPLY=()
  case $prev in
    --max-lines | --max-clocks | --tck) return ;;
    --config) _qbx_tools_files "$cur" cfg; return ;;
    --gtkw) _qbx_tools_files "$cur" gtkw; return ;;
  esac
  case $cur in
    -*)
      COMPREPLY=($(compgen -W "--trace --json --full --max-lines --tck --svf --xsvf --vcd --max-clocks
                                --gtkw --diff --ignore-interrupt-writes --check --config -I -F
                                -h --help" -- "$cur"))
      [ ${#COMPREPLY[@]} -eq 1 ] && [[ ${COMPREPLY[0]} == -[IF] ]] && compopt -o nospace 2>/dev/null
      ;;
    *)
      if [[ " ${COMP_WORDS[*]} " == *" --check "* ]]; then
        _qbx_tools_files "$cur" svf xsvf qbx
      else
        _qbx_tools_files "$cur" qbx
      fi
      ;;
  esac
}

complete -F _qbxconv qbxconv
complete -F _qbxdump qbxdump
