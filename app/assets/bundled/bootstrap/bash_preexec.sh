# precmd and preexec hook arrays for bash, in the manner of zsh: precmd functions run from
# PROMPT_COMMAND, preexec functions from a DEBUG trap once per command line.
define_bashpreexec_functions() {
  precmd_functions=()
  preexec_functions=()
  __kivo_preexec_armed=
  __kivo_last_history=
  __kivo_return() { return "$1"; }
  # The hooks run under the user's options, and a start-up file may turn on nounset (set -u):
  # they test variables that need not be set, so they run with it off and it is put back after.
  __kivo_without_nounset() {
    local status=$?
    case $- in
      *u*) set +u; __kivo_return "$status"; "$@"; status=$?; set -u; return "$status" ;;
    esac
    __kivo_return "$status"
    "$@"
  }
  __kivo_precmd_invoke_cmd() {
    local status=$? f nounset=
    case $- in *u*) nounset=1; set +u ;; esac
    # A command line that ran no simple command at its top level (a subshell first, a syntax
    # error) fired no DEBUG trap: it is known by its history entry, and its preexec runs now, so
    # that it still ends as a command with its status.
    if [ -n "$__kivo_preexec_armed" ]; then
      __kivo_preexec_armed=
      __kivo_run_preexec_functions ""
    fi
    for f in "${precmd_functions[@]}"; do
      if type -t "$f" >/dev/null; then __kivo_return "$status"; "$f"; fi
    done
    if [ -n "$nounset" ]; then set -u; fi
    __kivo_preexec_armed=1
    __kivo_return "$status"
  }
  __kivo_preexec_invoke_cmd() {
    if [ "${PROMPT_COMMAND[*]:-}" != __kivo_precmd_invoke_cmd ] && declare -F _kivo_restore_prompt_hooks >/dev/null; then
      _kivo_restore_prompt_hooks
    fi
    # Not while a line-editor binding or completion runs, and once per command line. A binding
    # (bind -x, which bash 5.2 runs through this trap) sees READLINE_LINE set, but empty at an
    # empty prompt: test that it is set, not that it holds text. Nor inside a function, where
    # functrace (or extdebug) lets the trap run too: the command line is the top level's.
    if [ "${#FUNCNAME[@]}" -gt 1 ] || [ -n "${COMP_LINE:-}" ] || [ -n "${READLINE_LINE+set}" ] ||
      [ -z "$__kivo_preexec_armed" ]; then return; fi
    case "$BASH_COMMAND" in __kivo_precmd_invoke_cmd*) return;; esac
    __kivo_preexec_armed=
    local nounset=
    case $- in *u*) nounset=1; set +u ;; esac
    __kivo_run_preexec_functions "$BASH_COMMAND"
    if [ -n "$nounset" ]; then set -u; fi
  }
  # The preexec functions with the command line from history; a line history ignored (a leading
  # blank) leaves the previous entry and runs as `fallback`, or, without one, runs nothing.
  __kivo_run_preexec_functions() {
    local fallback=$1 entry command f re='^ *[0-9]+[* ] (.*)$'
    entry=$(HISTTIMEFORMAT= builtin history 1)
    if [ "$entry" = "$__kivo_last_history" ] || [ -z "$entry" ]; then
      command=$fallback
    elif [[ $entry =~ $re ]]; then
      command=${BASH_REMATCH[1]}
    else
      command=$fallback
    fi
    __kivo_last_history=$entry
    if [ -z "$command" ]; then return; fi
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
