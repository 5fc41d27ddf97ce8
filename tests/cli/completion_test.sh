#!/usr/bin/env bash
# The bash completion of panelhost (tools/completion/panelhost.bash), sourced
# as bash-completion sources it, completing a few command lines: commands,
# options, the fixed words of --aircraft, files and folders from a scratch
# folder. Usage: completion_test.sh COMPLETION_FILE
set -u
completion=$1
source /usr/share/bash-completion/bash_completion || { echo "no bash-completion (tools/install-deps.sh)" >&2; exit 1; }
source "$completion"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/panels" "$work/gauges"
touch "$work/panel.cfg" "$work/frame.png" "$work/notes.txt"

# What <Tab> offers after `panelhost WORD...`, the last word the one being
# completed: the offers sorted, one line.
offers() {
  COMP_WORDS=(panelhost "$@")
  COMP_CWORD=$#
  COMP_LINE="panelhost $*"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _panelhost panelhost "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  ((${#COMPREPLY[@]})) && printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd' '
}

failures=0
check() {
  local want=$1
  shift
  local got
  got=$(offers "$@")
  if [[ $got != "$want" ]]; then
    echo "FAIL: panelhost $*<Tab> offered '$got', expected '$want'"
    failures=$((failures + 1))
  fi
}

check "fly" f
check "--help --version" -
check "render run" r
check "--panels" fly --p
check "--no-report" fly a.scenario --out o --n
check "cold flight running" serve --aircraft ""
check "running" serve --aircraft r
check "--resources" inspect --r
check "serve" help s
# A value typed by hand gets no offers; neither does a command that takes no operand.
check "" render --updates ""
check "" serve ""
# Folders for DIR, the file's kind for PANEL.cfg and FRAME.png, any file for an operand.
check "$work/gauges $work/panels" fly --gauges "$work/"
check "$work/gauges $work/panel.cfg $work/panels" render --panel "$work/"
check "$work/frame.png $work/gauges $work/panels" render --out "$work/"
check "$work/frame.png $work/gauges $work/notes.txt $work/panel.cfg $work/panels" inspect "$work/"
check "" nosuchcommand ""
((failures == 0)) || exit 1
echo "completion: every case offered what it should"
