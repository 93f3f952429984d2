RESET_GRID_OSC=$'\033]9279\007'
unset HISTCONTROL
define_bashpreexec_functions

# Sets _kivo_hex to the hex digits of the text's bytes. Hooks are short: bash formats them
# itself, one printf for all bytes, where od would cost a fork and an exec per prompt. Long
# texts go through od, whose blanks and line feeds go by word splitting (bash loops over
# characters slowly, and pattern replacement is quadratic in bash). od reads a here-string, not
# a pipe from printf: one fork instead of three; the line feed the here-string adds is dropped.
_kivo_hex_of() {
  if ((${#1} > 512)); then
    local IFS=$' \t\n'
    local -a words
    words=($(command -p od -An -v -tx1 <<<"$1"))
    unset 'words[${#words[@]}-1]'
    IFS=
    _kivo_hex="${words[*]}"
    return
  fi
  local LC_ALL=C
  local -a chars
  if [[ $1 != *$'\037'* ]] && shopt -q patsub_replacement 2>/dev/null; then
    # One replacement marks every byte and one split makes the printf arguments: a third of
    # the time of a loop over the bytes, which costs about a millisecond per hook.
    local IFS=$'\037' -
    set -f
    local marked=${1//?/$'\037'\'&}
    chars=(${marked#$'\037'})
  else
    local text=$1 i
    for ((i = 0; i < ${#text}; i++)); do chars[i]="'${text:i:1}"; done
  fi
  _kivo_hex=
  if ((${#chars[@]})); then printf -v _kivo_hex '%02x' "${chars[@]}"; fi
}
kivo_hex_encode_string() {
  _kivo_hex_of "$1"
  printf '%s' "$_kivo_hex"
}
# The message is sent with a line feed after it.
kivo_send_json_message() {
  _kivo_hex_of "$1"$'\n'
  if [ "$KIVO_USING_WINDOWS_CON_PTY" = true ]; then
    printf '%s9278;d;%s%s' "$OSC_START" "$_kivo_hex" "$OSC_END"
  else
    printf '%s%s%s%s' "$DCS_START" "$DCS_JSON_MARKER" "$_kivo_hex" "$DCS_END"
  fi
}
kivo_maybe_send_reset_grid_osc() {
  if [ "$KIVO_USING_WINDOWS_CON_PTY" = true ]; then printf '%s' "$RESET_GRID_OSC"; fi
}
kivo_send_hook_via_kv_pairs_start() { printf '%s9278;k;A;%s%s' "$OSC_START" "$1" "$OSC_END"; }
kivo_send_hook_kv_pair() { printf '%s9278;k;B;%s;%s%s' "$OSC_START" "$1" "$2" "$OSC_END"; }
kivo_send_hook_kv_pair_escaped() { printf '%s9278;k;B;%s;%q%s' "$OSC_START" "$1" "$2" "$OSC_END"; }
kivo_send_hook_via_kv_pairs_end() { printf '%s9278;k;C%s' "$OSC_START" "$OSC_END"; }

# Whether the running bash is at least the given version, compared number by number.
_kivo_bash_is_at_least() {
  local IFS=. i
  local -a want
  want=($1)
  for ((i = 0; i < ${#want[@]}; i++)); do
    if ((${BASH_VERSINFO[i]:-0} != ${want[i]:-0})); then ((${BASH_VERSINFO[i]:-0} > ${want[i]:-0})); return; fi
  done
  return 0
}
kivo_at_least_bash_version() {
  if _kivo_bash_is_at_least "$1"; then echo 1; else echo 0; fi
}
kivo_input_reporting_supported() { kivo_at_least_bash_version 4.0; }
kivo_ps1_expanding_supported() { kivo_at_least_bash_version 4.4; }

# The output is hex-encoded inside the pipeline: bash variables cannot hold NUL bytes.
_kivo_execute_command() {
  local id=$1 command=$2
  kivo_send_generator_output_osc_pre_hex_encoded "$( { printf '%s;' "$id"; eval "$command" 2>&1; printf ';%s' "$?"; } | command -p od -An -v -tx1 | command -p tr -d ' \n')"
}
kivo_run_generator_command() {
  _kivo_make_generator_pid_files
  _KIVO_GENERATOR_COMMAND=1
  _USER_PRECMD_FUNCTIONS=("${precmd_functions[@]}")
  precmd_functions=(kivo_precmd)
  ( _kivo_run_generator_command_internal "$1" "$2" & )
}

kivo_preexec() {
  local command=$BASH_COMMAND
  if [ -n "$1" ]; then command=$1; fi
  if [ "$KIVO_IS_GIT_BASH" = true ]; then
    kivo_send_hook_via_kv_pairs_start Preexec
    kivo_send_hook_kv_pair command "$command"
    kivo_send_hook_via_kv_pairs_end
  else
    _kivo_escape_json_value "$command"
    kivo_send_json_message "{\"hook\": \"Preexec\", \"value\": {\"command\": \"$_kivo_esc\"}}"
  fi
  kivo_maybe_send_reset_grid_osc
  case "$command" in
    kivo_run_generator_command*|" kivo_run_generator_command"*) ;;
    *) _kivo_kill_running_generators;;
  esac
}

kivo_precmd() {
  local exit_code=$?
  local next_block_id="precmd-$KIVO_SESSION_ID-$block_id"
  block_id=$((block_id + 1))
  if [ "$KIVO_IS_GIT_BASH" = true ]; then
    kivo_send_hook_via_kv_pairs_start CommandFinished
    kivo_send_hook_kv_pair exit_code "$exit_code"
    kivo_send_hook_kv_pair next_block_id "$next_block_id"
    kivo_send_hook_via_kv_pairs_end
  else
    kivo_send_json_message "{\"hook\": \"CommandFinished\", \"value\": {\"exit_code\": $exit_code, \"next_block_id\": \"$next_block_id\"}}"
  fi
  kivo_maybe_send_reset_grid_osc
  KIVO_PS1=$PS1
  if [ -z "$PS1" ] || [ "$PS1" = "$_KIVO_BUILTIN_PS1" ]; then KIVO_PS1=$SAVED_PS1; fi
  if [ -n "$_KIVO_GENERATOR_COMMAND" ]; then
    precmd_functions=("${_USER_PRECMD_FUNCTIONS[@]}")
    unset _KIVO_GENERATOR_COMMAND
    kivo_send_json_message "{\"hook\": \"Precmd\", \"value\": {\"pwd\": \"\", \"ps1\": \"\", \"git_branch\": \"\", \"virtual_env\": \"\", \"conda_env\": \"\", \"session_id\": $KIVO_SESSION_ID}}"
    return
  fi
  _kivo_renew_generator_pid_files
  if [ -z "$KIVO_INPUT_REPORTING_SUPPORTED" ]; then
    KIVO_INPUT_REPORTING_SUPPORTED=0
    KIVO_PS1_EXPANSION_SUPPORTED=0
    if _kivo_bash_is_at_least 4.0; then KIVO_INPUT_REPORTING_SUPPORTED=1; fi
    if _kivo_bash_is_at_least 4.4; then KIVO_PS1_EXPANSION_SUPPORTED=1; fi
  fi
  # The user's own prompt is drawn by bash itself: expanded here only for the built-in one.
  local expanded_ps1="" escaped_ps1=""
  if [ "$KIVO_HONOR_PS1" != 1 ]; then
    if [ "$KIVO_PS1_EXPANSION_SUPPORTED" = 1 ]; then
      __kivo_return "$exit_code"
      expanded_ps1="${KIVO_PS1@P}"
    else
      expanded_ps1=$(echo | PS1="$KIVO_PS1" "$BASH" --norc -i 2>&1 | command -p sed -n 2p)
    fi
    if [ "$KIVO_IS_GIT_BASH" != true ]; then
      _kivo_hex_of "${expanded_ps1//$'\n'/ }"
      escaped_ps1=$_kivo_hex
    fi
  fi
  builtin history -a 2>/dev/null
  bind '"\C-p": kill-whole-line' 2>/dev/null
  if [ "$KIVO_INPUT_REPORTING_SUPPORTED" = 1 ]; then bind -x '"\ei": __kivo_without_nounset kivo_report_input' 2>/dev/null; fi
  bind -x '"\ep": __kivo_without_nounset kivo_change_prompt_modes_to_ps1' 2>/dev/null
  bind -x '"\ew": __kivo_without_nounset kivo_change_prompt_modes_to_kivo_prompt' 2>/dev/null
  local pwd=$PWD
  if [ -n "$WSL_DISTRO_NAME" ]; then pwd=$(builtin pwd -P); fi
  local virtual_env="" conda_env="" git_branch=""
  if [ -n "$KIVO_BOOTSTRAPPED" ]; then
    virtual_env=$VIRTUAL_ENV
    conda_env=$CONDA_DEFAULT_ENV
    if _kivo_maybe_in_git_repo && command -v git >/dev/null 2>&1; then
      git_branch=$(kivo_git symbolic-ref --short HEAD 2>/dev/null || kivo_git rev-parse --short HEAD 2>/dev/null)
    fi
  fi
  local honor_ps1=false
  if [ "$KIVO_HONOR_PS1" = 1 ]; then honor_ps1=true; fi
  # The prompt starts here: the preview below, and what the user's own prompt hooks print next,
  # belong to it rather than to a block of their own.
  if [ -n "$KIVO_BOOTSTRAPPED" ]; then printf '%s133;A%s' "$OSC_START" "$OSC_END"; fi
  if [ "$KIVO_IS_GIT_BASH" = true ]; then
    kivo_send_hook_via_kv_pairs_start Precmd
    kivo_send_hook_kv_pair pwd "$PWD"
    kivo_send_hook_kv_pair_escaped ps1 "$expanded_ps1"
    kivo_send_hook_kv_pair ps1_is_encoded false
    kivo_send_hook_kv_pair honor_ps1 "$honor_ps1"
    kivo_send_hook_kv_pair git_branch "$git_branch"
    kivo_send_hook_kv_pair virtual_env "$virtual_env"
    kivo_send_hook_kv_pair conda_env "$conda_env"
    kivo_send_hook_kv_pair session_id "$KIVO_SESSION_ID"
    kivo_send_hook_via_kv_pairs_end
  else
    local message="{\"hook\": \"Precmd\", \"value\": {\"pwd\": \""
    _kivo_escape_json_value "$pwd"
    message+="$_kivo_esc\", \"ps1\": \"$escaped_ps1\", \"honor_ps1\": $honor_ps1, \"ps1_is_encoded\": true, \"git_branch\": \""
    _kivo_escape_json_value "$git_branch"
    message+="$_kivo_esc\", \"virtual_env\": \""
    _kivo_escape_json_value "$virtual_env"
    message+="$_kivo_esc\", \"conda_env\": \""
    _kivo_escape_json_value "$conda_env"
    kivo_send_json_message "$message$_kivo_esc\", \"session_id\": $KIVO_SESSION_ID}}"
  fi
}

kivo_title() {
  DISABLE_AUTO_TITLE=1
  local title=$1
  if [ "${#title}" -gt 25 ]; then title="..${title: -25}"; fi
  printf '\033]0;%s\007' "$title"
}
kivo_set_title_idle_on_precmd() {
  if [ -n "$KIVO_DISABLE_AUTO_TITLE" ]; then return; fi
  local dir=$PWD
  # An empty HOME would match every path.
  if [ -n "$HOME" ]; then dir=${PWD/#$HOME/\~}; fi
  if [ "$KIVO_IS_LOCAL_SHELL_SESSION" != 1 ]; then dir="${HOSTNAME%%.*}:$dir"; fi
  kivo_title "$dir"
}
kivo_set_title_active_on_preexec() {
  if [ -n "$KIVO_DISABLE_AUTO_TITLE" ]; then return; fi
  local command=$1
  if [[ $command == fg || $command == "fg "* ]]; then
    local spec=${command#fg}
    spec=${spec# }
    command=$(builtin jobs "${spec:-%%}" 2>/dev/null | command -p sed -e 's/^\[[0-9]*\][-+ ]* [A-Za-z]* *//')
    if [ -z "$command" ]; then return; fi
  fi
  kivo_title "$command"
}

kivo_report_input() {
  if [ "$KIVO_IS_GIT_BASH" = true ]; then
    kivo_send_hook_via_kv_pairs_start InputBuffer
    kivo_send_hook_kv_pair buffer "$READLINE_LINE"
    kivo_send_hook_via_kv_pairs_end
  else
    _kivo_escape_json_value "$READLINE_LINE"
    kivo_send_json_message "{\"hook\": \"InputBuffer\", \"value\": {\"buffer\": \"$_kivo_esc\"}}"
  fi
  READLINE_LINE=""
  READLINE_POINT=0
}
kivo_update_prompt_vars() {
  local prefix='\['"${OSC_START}133;A${OSC_END}"'\]'
  local suffix='\['"${OSC_START}133;B${OSC_END}"'\]'
  if [ "$KIVO_HONOR_PS1" != 1 ]; then
    _KIVO_BUILTIN_PS1=$suffix
    if [ -n "$PS1" ] && [ "$PS1" != "$_KIVO_BUILTIN_PS1" ]; then SAVED_PS1=$PS1; fi
    # Only the end mark (kivo_precmd starts the prompt, before the preview): it tells the
    # terminal where the prompt ends and the typed command begins.
    PS1=$_KIVO_BUILTIN_PS1
    return
  fi
  # Every mark goes, not only those at the ends: a prompt changed in place (a virtual env's
  # activate script puts its name in front) keeps all its text inside one pair.
  local stripped=$PS1
  stripped=${stripped//"$prefix"/}
  stripped=${stripped//"$suffix"/}
  ORIGINAL_PS1=$stripped
  PS1="$prefix$ORIGINAL_PS1$suffix"
}
kivo_change_prompt_modes_to_ps1() {
  if [ -n "$SAVED_PS1" ]; then PS1=$SAVED_PS1; fi
  export KIVO_HONOR_PS1=1
  kivo_update_prompt_vars
}
kivo_change_prompt_modes_to_kivo_prompt() {
  export KIVO_HONOR_PS1=0
  kivo_update_prompt_vars
}
kivo_precmd

_kivo_print_motd

# EPOCHREALTIME with a point whatever the locale's decimal separator.
rcfiles_start_time=${EPOCHREALTIME//[!0-9]/.}
# The files bash itself reads: the profiles for a login shell (an SSH session's shell is one),
# the rc files for any other interactive one.
if [ -z "$KIVO_IS_SUBSHELL" ]; then
  if shopt -q login_shell || [ "$KIVO_LOGIN_SHELL" = 1 ]; then
    if [ -f /etc/profile ]; then . /etc/profile; fi
    for rcfile in "$HOME/.bash_profile" "$HOME/.bash_login" "$HOME/.profile"; do
      if [ -f "$rcfile" ]; then . "$rcfile"; break; fi
    done
    unset rcfile
  else
    if [ -f /etc/bash.bashrc ]; then . /etc/bash.bashrc; fi
    if [ -f "$HOME/.bashrc" ]; then . "$HOME/.bashrc"; fi
  fi
fi
unset KIVO_LOGIN_SHELL
rcfiles_end_time=${EPOCHREALTIME//[!0-9]/.}
# What follows tests variables that need not be set: nounset, which a start-up file may have
# turned on, is off until the end of the bootstrap.
case $- in *u*) _kivo_nounset=1; set +u ;; *) _kivo_nounset= ;; esac

if [ -n "$KIVO_INITIAL_HISTFILESIZE" ] && [ "$HISTFILESIZE" = "$KIVO_INITIAL_HISTFILESIZE" ]; then unset HISTFILESIZE; fi
unset KIVO_INITIAL_HISTFILESIZE
USER_HISTCONTROL=$HISTCONTROL
HISTIGNORE="*kivo_run_generator_command*${HISTIGNORE:+:$HISTIGNORE}"
# The user's PROMPT_COMMAND runs from the precmd hooks, after Kivo's own, and still sees the
# status of the command that ran.
_kivo_adopt_prompt_command() {
  if [[ "${PROMPT_COMMAND[*]}" != *"PROMPT_COMMAND="* ]]; then
    USER_PROMPT_COMMAND=("${PROMPT_COMMAND[@]}")
    user_prompt_command() {
      local status=$? element
      for element in "${USER_PROMPT_COMMAND[@]}"; do
        __kivo_return "$status"
        eval "$element"
      done
    }
  fi
  unset PROMPT_COMMAND
}
# PROMPT_COMMAND set anew after start-up (a start-up file sourced again, a hook added in front)
# takes the place of the hooks: its value becomes the user's prompt command, with the user's
# earlier one where it names the hook, and the hooks come back. Checked when a sourced file
# ends and before each command (the DEBUG trap).
_kivo_restore_prompt_hooks() {
  local hook=__kivo_precmd_invoke_cmd
  local current=${PROMPT_COMMAND[*]:-}
  if [ "$current" = "$hook" ]; then return; fi
  if [[ $current == *"$hook"* ]]; then
    local previous= element
    for element in "${USER_PROMPT_COMMAND[@]}"; do previous+=${previous:+$'\n'}$element; done
    current=${current//"$hook"/${previous:-:}}
  fi
  unset PROMPT_COMMAND
  USER_PROMPT_COMMAND=()
  if [ -n "$current" ]; then
    PROMPT_COMMAND=$current
    _kivo_adopt_prompt_command
  fi
  PROMPT_COMMAND=$hook
  if declare -F user_prompt_command >/dev/null && [[ " ${precmd_functions[*]} " != *" user_prompt_command "* ]]; then
    local f
    local -a hooks=()
    for f in "${precmd_functions[@]}"; do
      if [ "$f" = kivo_update_prompt_vars ]; then hooks+=(user_prompt_command); fi
      hooks+=("$f")
    done
    precmd_functions=("${hooks[@]}")
  fi
}
if [ -n "${PROMPT_COMMAND+x}" ] && [ -z "$BASH_PREEXEC_IN_ETC_BASHRC" ]; then _kivo_adopt_prompt_command; fi
if [ -n "${PROMPT_COMMAND+x}" ] && [ "$(declare -p PROMPT_COMMAND 2>/dev/null | command -p cut -c1-10)" = "declare -a" ]; then
  _kivo_joined=$(printf '%s\n' "${PROMPT_COMMAND[@]}")
  unset PROMPT_COMMAND
  PROMPT_COMMAND=$_kivo_joined
  unset _kivo_joined
fi
if [[ "$PROMPT_COMMAND" == *__bp_precmd_invoke_cmd* ]]; then
  __bp_adjust_histcontrol
else
  install_bashpreexec
  trap '_kivo_restore_prompt_hooks' RETURN
fi
vi_mode_enabled=0
case ":$SHELLOPTS:" in *:vi:*) vi_mode_enabled=1;; esac

_kivo_detect_os

precmd_functions+=(kivo_precmd kivo_set_title_idle_on_precmd)
if declare -F user_prompt_command >/dev/null; then precmd_functions+=(user_prompt_command); fi
precmd_functions+=(kivo_update_prompt_vars)
preexec_functions+=(kivo_preexec kivo_set_title_active_on_preexec)

KIVO_BOOTSTRAPPED=1
kivo_update_prompt_vars
shopt -s histappend
shell_plugins=""
if [ "$STARSHIP_SHELL" = bash ]; then shell_plugins="starship"; fi
if [ -n "${BASHOPTS+x}" ]; then
  _kivo_shell_options="${BASHOPTS//:/ } "
else
  _kivo_shell_options=$(shopt -s | command -p cut -d' ' -f1 | command -p tr '\n' ' ')
fi
if [ -n "$USER_HISTCONTROL" ]; then _kivo_shell_options="$_kivo_shell_options \\n !histcontrol_$USER_HISTCONTROL"; fi
if [ "$KIVO_IS_GIT_BASH" = true ]; then
  kivo_send_hook_via_kv_pairs_start Bootstrapped
  kivo_send_hook_kv_pair histfile "$HISTFILE"
  kivo_send_hook_kv_pair session_id "$KIVO_SESSION_ID"
  kivo_send_hook_kv_pair shell bash
  kivo_send_hook_kv_pair home_dir "$HOME"
  kivo_send_hook_kv_pair user "$USER"
  kivo_send_hook_kv_pair hostname "$HOSTNAME"
  kivo_send_hook_kv_pair path "$PATH"
  kivo_send_hook_kv_pair_escaped env_var_names "$(compgen -e)"
  kivo_send_hook_kv_pair abbreviations ""
  kivo_send_hook_kv_pair_escaped aliases "$(alias)"
  kivo_send_hook_kv_pair_escaped function_names "$(compgen -A function)"
  kivo_send_hook_kv_pair_escaped builtins "$(compgen -b)"
  kivo_send_hook_kv_pair_escaped keywords "$(compgen -k)"
  kivo_send_hook_kv_pair shell_plugins "$shell_plugins"
  kivo_send_hook_kv_pair shell_version "$BASH_VERSION"
  kivo_send_hook_kv_pair shell_options "$_kivo_shell_options"
  kivo_send_hook_kv_pair rcfiles_start_time "$rcfiles_start_time"
  kivo_send_hook_kv_pair rcfiles_end_time "$rcfiles_end_time"
  kivo_send_hook_kv_pair vi_mode_enabled "$vi_mode_enabled"
  kivo_send_hook_kv_pair os_category "$os_category"
  kivo_send_hook_kv_pair linux_distribution "$linux_distribution"
  kivo_send_hook_kv_pair wsl_name "$WSL_DISTRO_NAME"
  kivo_send_hook_via_kv_pairs_end
else
  # The five lists come from one subshell, split at a separator no list holds.
  _kivo_sep=$'\037kivo\037'
  _kivo_lists=$(compgen -e; printf '%s' "$_kivo_sep"; alias; printf '%s' "$_kivo_sep"; compgen -A function; printf '%s' "$_kivo_sep"; compgen -b; printf '%s' "$_kivo_sep"; compgen -k)
  _kivo_escape_json_value "$HISTFILE"
  _kivo_msg="{\"hook\": \"Bootstrapped\", \"value\": {\"histfile\": \"$_kivo_esc\", \"session_id\": $KIVO_SESSION_ID, \"shell\": \"bash\""
  # _kivo_json_field KEY TEXT: appends the key and the text as a JSON string.
  _kivo_json_field() {
    _kivo_escape_json_value "$2"
    _kivo_msg+=", \"$1\": \"$_kivo_esc\""
  }
  # _kivo_next_list KEY: the next of the five lists, without the line feed that ended it. The
  # list is what a replacement of the first separator onwards leaves, the rest is cut by length:
  # removing a prefix or suffix that starts or ends with "*" takes bash a time that grows with the
  # square of the text's length (4 ms for 4 KB of lists, far more with many functions).
  _kivo_next_list() {
    local list=${_kivo_lists/"$_kivo_sep"*/}
    if ((${#list} == ${#_kivo_lists})); then _kivo_lists=; else _kivo_lists=${_kivo_lists:${#list}+${#_kivo_sep}}; fi
    _kivo_json_field "$1" "${list%$'\n'}"
  }
  _kivo_json_field home_dir "$HOME"
  _kivo_json_field user "$USER"
  _kivo_json_field host "$HOSTNAME"
  _kivo_json_field path "$PATH"
  _kivo_next_list env_var_names
  _kivo_msg+=", \"abbreviations\": \"\""
  _kivo_next_list aliases
  _kivo_next_list function_names
  _kivo_next_list builtins
  _kivo_next_list keywords
  _kivo_msg+=", \"shell_plugins\": \"$shell_plugins\", \"shell_version\": \"$BASH_VERSION\""
  _kivo_json_field shell_options "$_kivo_shell_options"
  _kivo_msg+=", \"rcfiles_start_time\": \"$rcfiles_start_time\", \"rcfiles_end_time\": \"$rcfiles_end_time\", \"vi_mode_enabled\": \"$vi_mode_enabled\", \"os_category\": \"$os_category\""
  _kivo_json_field linux_distribution "$linux_distribution"
  _kivo_json_field wsl_name "$WSL_DISTRO_NAME"
  kivo_send_json_message "$_kivo_msg}}"
  unset -f _kivo_json_field _kivo_next_list
  unset _kivo_sep _kivo_lists _kivo_msg
fi
unset _kivo_shell_options
if [ -n "$_kivo_nounset" ]; then set -u; fi
unset _kivo_nounset
