# bash completion for panelhost: its commands, their options, and the
# words, files and folders the options take. Made by 'panelhost
# --bash-completion' from the commands' option tables; do not edit
# (tools/update_cli_docs.sh writes it again).
_panelhost() {
  local cur prev words cword
  _init_completion -n = || return
  if ((cword == 1)); then
    COMPREPLY=($(compgen -W 'inspect run render fly serve handbook help --version --help' -- "$cur"))
    return
  fi
  local options operand
  case ${words[1]} in
    inspect) options='--resources --exports --gauges --strict --help' operand=file ;;
    run) options='--gauges --help' operand=file ;;
    render) options='--panel --out --updates --set --gauges --light --strict --help' operand= ;;
    fly) options='--out --gauges --panels --no-report --control-word --strict --help' operand=file ;;
    serve) options='--panel --gauges --aircraft --port --bind --strict --help' operand= ;;
    handbook) options='--out --gauges --help' operand= ;;
    help) options='--help' operand=command ;;
    *) return ;;
  esac
  # The value of the option before the cursor.
  case "${words[1]} $prev" in
    'inspect --gauges') _filedir -d ;;
    'run --gauges') _filedir -d ;;
    'render --panel') _filedir cfg ;;
    'render --out') _filedir png ;;
    'render --updates') ;;
    'render --set') ;;
    'render --gauges') _filedir -d ;;
    'render --light') COMPREPLY=($(compgen -W 'day dusk night' -- "$cur")) ;;
    'fly --out') _filedir -d ;;
    'fly --gauges') _filedir -d ;;
    'fly --panels') _filedir -d ;;
    'fly --control-word') ;;
    'serve --panel') _filedir cfg ;;
    'serve --gauges') _filedir -d ;;
    'serve --aircraft') COMPREPLY=($(compgen -W 'cold running flight' -- "$cur")) ;;
    'serve --port') ;;
    'serve --bind') ;;
    'handbook --out') _filedir -d ;;
    'handbook --gauges') _filedir -d ;;
    *)
      if [[ $cur == -?* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
      elif [[ $operand == file ]]; then
        _filedir
      elif [[ $operand == command ]]; then
        COMPREPLY=($(compgen -W 'inspect run render fly serve handbook help' -- "$cur"))
      fi
      ;;
  esac
} &&
  complete -F _panelhost panelhost
