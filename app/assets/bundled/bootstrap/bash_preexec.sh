# precmd and preexec hook arrays for bash, in the manner of zsh: precmd functions run from
# PROMPT_COMMAND, preexec functions from a DEBUG trap once per command line.
define_bashpreexec_functions() {
  precmd_functions=()
  preexec_functions=()
  __kivo_preexec_armed=
  __kivo_last_history=
  __kivo_return() { return "$1"; }
  __kivo_precmd_invoke_cmd() {
    local status=$? f
    for f in "${precmd_functions[@]}"; do
      if type -t "$f" >/dev/null; then __kivo_return "$status"; "$f"; fi
    done
    __kivo_preexec_armed=1
    __kivo_return "$status"
  }
  __kivo_preexec_invoke_cmd() {
    # Not while a line-editor binding or completion runs, and once per command line. A binding
    # (bind -x, which bash 5.2 runs through this trap) sees READLINE_LINE set, but empty at an
    # empty prompt: test that it is set, not that it holds text.
    if [ -n "${COMP_LINE:-}" ] || [ -n "${READLINE_LINE+set}" ] || [ -z "$__kivo_preexec_armed" ]; then return; fi
    case "$BASH_COMMAND" in __kivo_precmd_invoke_cmd*) return;; esac
    __kivo_preexec_armed=
    local entry command f re='^ *[0-9]+[* ] (.*)$'
    entry=$(HISTTIMEFORMAT= builtin history 1)
    # Lines that history ignored (a leading blank) leave the previous entry: use the command.
    if [ "$entry" = "$__kivo_last_history" ] || [ -z "$entry" ]; then
      command=$BASH_COMMAND
    elif [[ $entry =~ $re ]]; then
      command=${BASH_REMATCH[1]}
    else
      command=$BASH_COMMAND
    fi
    __kivo_last_history=$entry
    for f in "${preexec_functions[@]}"; do
      if type -t "$f" >/dev/null; then "$f" "$command"; fi
    done
  }
  __bp_adjust_histcontrol() { :; }
}
install_bashpreexec() {
  if [ -n "${__bp_delay_install:-}" ]; then return; fi
  __kivo_last_history=$(HISTTIMEFORMAT= builtin history 1)
  PROMPT_COMMAND="__kivo_precmd_invoke_cmd"
  trap '__kivo_preexec_invoke_cmd' DEBUG
}
