OSC_RESET_GRID=$'\033]9279\007'
unsetopt hist_ignore_space

# Sets _kivo_hex to the hex digits of the text's bytes, from the shell alone (whatever options
# the user set), with no subshell.
_kivo_hex_of() {
  emulate -L zsh
  setopt nomultibyte
  local -a bytes
  bytes=(${(s::)1})
  _kivo_hex=
  (( $#bytes )) || return 0
  printf -v _kivo_hex '%02x' "'"${^bytes[@]}
}
kivo_hex_encode_string() {
  _kivo_hex_of "$1"
  printf '%s' "$_kivo_hex"
}
kivo_send_json_message() {
  _kivo_hex_of "$1"
  if [[ "$KIVO_USING_WINDOWS_CON_PTY" == true ]]; then
    printf '%s9278;d;%s%s' "$OSC_START" "$_kivo_hex" "$OSC_END"
  else
    printf '%s%s%s%s' "$DCS_START" "$DCS_JSON_MARKER" "$_kivo_hex" "$DCS_END"
  fi
}
kivo_maybe_send_reset_grid_osc() {
  if [[ "$KIVO_USING_WINDOWS_CON_PTY" == true ]]; then printf '%s' "$OSC_RESET_GRID"; fi
}
_kivo_execute_command() {
  local output exit_status
  output=$(eval "$2" 2>&1)
  exit_status=$?
  kivo_send_generator_output_osc "$1;$output;$exit_status"
}
kivo_run_generator_command() {
  emulate -L zsh
  _kivo_make_generator_pid_files
  _KIVO_GENERATOR_COMMAND=1
  _USER_PRECMD_FUNCTIONS=("${precmd_functions[@]}")
  precmd_functions=(${(M)precmd_functions:#*(kivo|p9k)*})
  ( _kivo_run_generator_command_internal "$1" "$2" & )
}
_is_kivo_generator_command() {
  if [[ "$1" != *kivo_run_generator_command* ]]; then echo true; else echo false; fi
}
_kivo_zshaddhistory() {
  emulate -L zsh
  [[ "$(_is_kivo_generator_command "$1")" == true ]]
}

kivo_preexec() {
  emulate -L zsh
  _kivo_escape_json_value "$1"
  kivo_send_json_message "{\"hook\": \"Preexec\", \"value\": {\"command\": \"$_kivo_esc\"}}"
  kivo_maybe_send_reset_grid_osc
  [[ "$1" != *kivo_run_generator_command* ]] && _kivo_kill_running_generators
}
kivo_precmd() {
  local exit_code=$?
  # The hooks run under the user's options (nounset, ksh_arrays, sh_word_split and the like); each
  # takes zsh's own for the length of its call.
  emulate -L zsh
  kivo_send_json_message "{\"hook\": \"CommandFinished\", \"value\": {\"exit_code\": $exit_code, \"next_block_id\": \"precmd-$KIVO_SESSION_ID-$block_id\"}}"
  block_id=$((block_id + 1))
  kivo_maybe_send_reset_grid_osc
  if [[ -n "$_KIVO_GENERATOR_COMMAND" ]]; then
    precmd_functions=("${_USER_PRECMD_FUNCTIONS[@]}")
    unset _KIVO_GENERATOR_COMMAND
    kivo_send_json_message "{\"hook\": \"Precmd\", \"value\": {\"pwd\": \"\", \"ps1\": \"\", \"git_branch\": \"\", \"virtual_env\": \"\", \"conda_env\": \"\", \"session_id\": $KIVO_SESSION_ID}}"
    return
  fi
  _kivo_renew_generator_pid_files
  if [[ -o zle ]]; then
    bindkey '^P' kill-buffer
    bindkey '\ei' kivo_report_input
    bindkey '\ep' kivo_change_prompt_modes_to_ps1
    bindkey '\ew' kivo_change_prompt_modes_to_kivo_prompt
    bindkey '^X' kivo_complete_via_list_choices
    bindkey '^Y' kivo_complete_via_compadd_override
  fi
  local pwd=$PWD
  [[ -n "$WSL_DISTRO_NAME" ]] && pwd=$(builtin pwd -P)
  local virtual_env="" conda_env="" kube_config="" git_branch=""
  if [[ -n "$KIVO_BOOTSTRAPPED" ]]; then
    virtual_env=$VIRTUAL_ENV
    conda_env=$CONDA_DEFAULT_ENV
    kube_config=$KUBECONFIG
    if _kivo_maybe_in_git_repo && (( $+commands[git] )); then
      git_branch=$(kivo_git symbolic-ref --short HEAD 2>/dev/null || kivo_git rev-parse --short HEAD 2>/dev/null)
    fi
  fi
  local honor_ps1=false
  [[ "$KIVO_HONOR_PS1" == 1 ]] && honor_ps1=true
  local message="{\"hook\": \"Precmd\", \"value\": {\"pwd\": \""
  _kivo_escape_json_value "$pwd"
  message+="$_kivo_esc\", \"ps1\": \"\", \"honor_ps1\": $honor_ps1, \"rprompt\": \"\", \"git_branch\": \""
  _kivo_escape_json_value "$git_branch"
  message+="$_kivo_esc\", \"virtual_env\": \""
  _kivo_escape_json_value "$virtual_env"
  message+="$_kivo_esc\", \"conda_env\": \""
  _kivo_escape_json_value "$conda_env"
  message+="$_kivo_esc\", \"kube_config\": \""
  _kivo_escape_json_value "$kube_config"
  kivo_send_json_message "$message$_kivo_esc\", \"session_id\": $KIVO_SESSION_ID}}"
  # What the user's own prompt hooks print next belongs to the prompt, not to a block of its own.
  [[ -n "$KIVO_BOOTSTRAPPED" ]] && printf '%s133;A%s' "$OSC_START" "$OSC_END"
}

kivo_title() {
  DISABLE_AUTO_TITLE="true"
  if [[ -n "$INSIDE_EMACS" && "$INSIDE_EMACS" != vterm ]]; then return; fi
  print -Pn "\e]0;%25<..<$1%<<\a"
}
kivo_set_title_idle_on_precmd() {
  emulate -L zsh
  [[ "$KIVO_DISABLE_AUTO_TITLE" == true ]] && return
  if [[ "$KIVO_IS_LOCAL_SHELL_SESSION" == 1 ]]; then kivo_title "%~"; else kivo_title "%m:%~"; fi
}
# Sets REPLY to the command of the job that a job spec of fg names (the current job when empty);
# no subshell, so the job table is the shell's own.
kivo_job_command() {
  local spec=$1 n
  REPLY=
  local -a nums
  nums=(${(Onk)jobtexts})
  case $spec in
    ''|%%|%+|%-)
      local mark=+
      [[ $spec == %- ]] && mark=-
      for n in $nums; do
        [[ ${${(s.:.)jobstates[$n]}[2]} == $mark ]] && { REPLY=$jobtexts[$n]; return; }
      done;;
    %<->) REPLY=${jobtexts[${spec#%}]};;
    %\?*)
      for n in $nums; do
        [[ $jobtexts[$n] == *"${spec#%\?}"* ]] && { REPLY=$jobtexts[$n]; return; }
      done;;
    %*)
      for n in $nums; do
        [[ $jobtexts[$n] == "${spec#%}"* ]] && { REPLY=$jobtexts[$n]; return; }
      done;;
  esac
}
kivo_set_title_active_on_preexec() {
  emulate -L zsh
  [[ "$KIVO_DISABLE_AUTO_TITLE" == true ]] && return
  local -a words
  words=(${(z)1})
  local word
  for word in $words; do
    case $word in
      *=*|sudo|ssh|mosh|rake|-*) ;;
      fg)
        # A foregrounded job is titled with its own command; an unknown job leaves the title.
        local REPLY
        kivo_job_command "${words[${words[(i)fg]}+1]}"
        [[ -n $REPLY ]] && kivo_title "${REPLY//\%/%%}"
        return;;
      *) kivo_title "${word//\%/%%}"; return;;
    esac
  done
}
kivo_report_input() {
  emulate -L zsh
  _kivo_escape_json_value "$BUFFER"
  kivo_send_json_message "{\"hook\": \"InputBuffer\", \"value\": {\"buffer\": \"$_kivo_esc\"}}"
  BUFFER=""
}
kivo_update_prompt_vars() {
  _kivo_mark_prompts
  # No end-of-line mark for output without a final line feed: it would stay in the command's
  # output, and every block starts on a line of its own anyway. Set at every prompt, as start-up
  # files and plugins may turn it on, and outside the marking's own options so that it lasts.
  unsetopt prompt_sp
}
_kivo_mark_prompts() {
  emulate -L zsh
  local prefix="${OSC_START}133;A${OSC_END}"
  local suffix="${OSC_START}133;B${OSC_END}"
  local rprefix="${OSC_START}133;P;k=r${OSC_END}"
  if [[ "$KIVO_HONOR_PS1" != 1 ]]; then
    [[ "$PROMPT" != "%{$prefix"* ]] && SAVED_PROMPT=$PROMPT
    [[ -n "$RPROMPT" && "$RPROMPT" != "%{$rprefix"* ]] && SAVED_RPROMPT=$RPROMPT
    unset RPROMPT
  fi
  # Every mark goes, not only those at the ends: a prompt changed in place (a virtual env's
  # activate script puts its name in front) keeps all its text inside one pair.
  local stripped=$PROMPT
  stripped=${stripped//"%{$prefix%}"/}
  stripped=${stripped//"%{$prefix"/}
  stripped=${stripped//"%{$suffix%}"/}
  stripped=${stripped//"$suffix%}"/}
  ORIGINAL_PROMPT=$stripped
  if [[ "$KIVO_HONOR_PS1" != 1 ]]; then
    PROMPT="%{$prefix$ORIGINAL_PROMPT$suffix%}"
  else
    PROMPT="%{$prefix%}$ORIGINAL_PROMPT%{$suffix%}"
    if [[ -n "$RPROMPT" && "$RPROMPT" != "%{$rprefix"* ]]; then
      ORIGINAL_RPROMPT=$RPROMPT
      RPROMPT="%{$rprefix%}$RPROMPT%{$suffix%}"
    fi
  fi
  # Stay last, so no later hook changes the prompt after the marks are set.
  precmd_functions=(${precmd_functions:#kivo_update_prompt_vars} kivo_update_prompt_vars)
}
kivo_change_prompt_modes_to_ps1() {
  emulate -L zsh
  [[ -n "$SAVED_PROMPT" ]] && PROMPT=$SAVED_PROMPT
  [[ -n "$SAVED_RPROMPT" ]] && RPROMPT=$SAVED_RPROMPT
  export KIVO_HONOR_PS1=1
  kivo_update_prompt_vars
  zle && zle .reset-prompt
}
kivo_change_prompt_modes_to_kivo_prompt() {
  emulate -L zsh
  export KIVO_HONOR_PS1=0
  kivo_update_prompt_vars
  zle && zle .reset-prompt
}
# Native completions: the terminal presses Ctrl-X (the choices zsh would list) or Ctrl-Y (the
# matches one by one) and then types the text to complete, ended by 0x04.
kivo_mark_start_of_completions() { printf '%s9280;A;%s%s' "$OSC_START" "$1" "$OSC_END"; }
kivo_mark_end_of_completions() { printf '%s9280;B%s' "$OSC_START" "$OSC_END"; }
compadd() {
  if [[ "$COMPADD_OVERRIDE" != true ]] || (( ${argv[(I)-[OAD]*]} )); then
    builtin compadd "$@"
    return
  fi
  local -a kivo_matches kivo_dopt kivo_fopt kivo_descriptions
  zparseopts -E d:=kivo_dopt f=kivo_fopt
  builtin compadd -O kivo_matches "$@"
  if (( $#kivo_dopt )); then kivo_descriptions=("${(@P)${kivo_dopt[-1]#-d}}"); fi
  local i match description
  for (( i = 1; i <= $#kivo_matches; i++ )); do
    match=$kivo_matches[i]
    (( $#kivo_fopt )) && [[ -d "$match" ]] && match+="/"
    printf '%s9280;C;%s%s' "$OSC_START" "$match" "$OSC_END"
    description=${kivo_descriptions[i]#$kivo_matches[i]}
    description=${description##[[:blank:]]#}
    [[ -n "$description" ]] && printf '%s9280;D?description;%s%s' "$OSC_START" "$description" "$OSC_END"
  done
}
kivo_read_completion_buffer() {
  (( $+functions[compdef] )) || { autoload -Uz compinit && compinit -u -D; }
  printf '%s9280;P%s' "$OSC_START" "$OSC_END"
  local text
  IFS= read -r -s -d $'\004' text </dev/tty
  BUFFER=$text
  CURSOR=$#BUFFER
  printf '%s' "${DCS_START}a"
  zle .push-line
  zle .get-line
  printf '%s' "$DCS_END"
}
kivo_complete_via_list_choices() {
  emulate -L zsh
  kivo_read_completion_buffer
  unsetopt ALWAYS_LAST_PROMPT
  kivo_mark_start_of_completions raw
  COLUMNS=500 LISTMAX=0 zle kivo_main_completer_list
  BUFFER=""
}
kivo_complete_via_compadd_override() {
  emulate -L zsh
  kivo_read_completion_buffer
  kivo_mark_start_of_completions incrementally_typed
  COMPADD_OVERRIDE=true
  COLUMNS=500 LISTMAX=0 zle kivo_main_completer
  COMPADD_OVERRIDE=false
  kivo_mark_end_of_completions
  BUFFER=""
}
zle -N kivo_report_input
zle -N kivo_complete_via_list_choices
zle -N kivo_complete_via_compadd_override
zle -C kivo_main_completer_list list-choices _generic
zle -C kivo_main_completer complete-word _generic
zstyle ':completion:kivo_main_completer_list:*' verbose no
zstyle ':completion:kivo_main_completer_list:*' list-packed yes
zstyle ':completion:kivo_main_completer_list:*' list-rows-first yes
zstyle ':completion:kivo_main_completer_list:*' list-prompt ''
zstyle ':completion:kivo_main_completer:*' list-grouped false
zstyle ':completion:kivo_main_completer:*' insert-tab false
zstyle ':completion:kivo_main_completer:*' verbose yes
zstyle ':completion:kivo_main_completer:*' list-separator ''
zle -N kivo_change_prompt_modes_to_ps1
zle -N kivo_change_prompt_modes_to_kivo_prompt

kivo_precmd

[[ -o login ]] && _kivo_print_motd

setopt ZLE
POWERLEVEL9K_INSTANT_PROMPT=off
autoload -Uz add-zsh-hook
add-zsh-hook precmd kivo_set_title_idle_on_precmd
add-zsh-hook preexec kivo_set_title_active_on_preexec
if [[ "$ZDOTDIR" == *kivotmp.* ]]; then command -p rm -rf "$ZDOTDIR"; ZDOTDIR=$KIVO_SSH_RCFILES; fi
zmodload zsh/datetime 2>/dev/null
zmodload zsh/parameter 2>/dev/null
# EPOCHREALTIME with a point whatever the locale's decimal separator.
rcfiles_start_time=${EPOCHREALTIME//[!0-9]/.}
if [[ -z "$KIVO_IS_SUBSHELL" ]]; then
  for rcfile in "${ZDOTDIR:-$HOME}/.zshenv" /etc/zprofile "${ZDOTDIR:-$HOME}/.zprofile" /etc/zshrc "${ZDOTDIR:-$HOME}/.zshrc" /etc/zlogin "${ZDOTDIR:-$HOME}/.zlogin"; do
    [[ -f "$rcfile" ]] && source "$rcfile"
  done
  unset rcfile
fi
rcfiles_end_time=${EPOCHREALTIME//[!0-9]/.}
# The options as the start-up files left them, for the report; the rest runs under zsh's own,
# whatever they turned on (nounset, ksh_arrays, sh_word_split...), and the user's come back at
# its end.
_kivo_user_options=$(setopt)
() {
emulate -L zsh
[[ "$POWERLEVEL9K_PROMPT_ADD_NEWLINE" == true ]] && POWERLEVEL9K_PROMPT_ADD_NEWLINE=false
zshaddhistory_functions+=(_kivo_zshaddhistory)
shell_plugins=()
if (( ${precmd_functions[(I)_p9k_precmd]} )); then
  if [[ -n "$P9K_VERSION" ]]; then shell_plugins+=(p10k); else precmd_functions=(${precmd_functions:#_p9k_precmd}); shell_plugins+=(p10k_unsupported); fi
fi
if (( ${precmd_functions[(I)prompt_pure_precmd]} )); then
  precmd_functions=(${precmd_functions:#prompt_pure_precmd})
  shell_plugins+=(pure)
fi
if [[ "$_kivo_user_options" == *vi* || "$EDITOR $VISUAL" =~ "([[:space:]]|^)nvim([[:space:]]|$)" || "$(bindkey -lL main)" == *vi(ins|cmd)* ]] || (( ${precmd_functions[(I)zvm_init]} )); then
  shell_plugins+=(vi)
fi

_kivo_detect_os

# CommandFinished is the first thing the shell prints after a command: what the user's own
# prompt hooks print belongs to the next prompt, not to the command's output. zsh runs a
# function named precmd before the array, so it moves into the array behind kivo_precmd.
if (( $+functions[precmd] )); then
  functions[_kivo_user_precmd]=$functions[precmd]
  unfunction precmd
  precmd_functions=(_kivo_user_precmd ${precmd_functions:#_kivo_user_precmd})
fi
precmd_functions=(kivo_precmd ${precmd_functions:#kivo_precmd} kivo_update_prompt_vars)
preexec_functions+=(kivo_preexec)

KIVO_BOOTSTRAPPED=1
export CONDA_CHANGEPS1=false
kivo_update_prompt_vars
# Each field escaped in this shell, not in a subshell of its own. The name lists go one name
# per line, as every shell sends them; only the exported names are blank-separated.
_kivo_functions="${(F)${(@k)functions}}"
_kivo_json_field() {
  _kivo_escape_json_value "$2"
  _kivo_msg+=", \"$1\": \"$_kivo_esc\""
}
_kivo_escape_json_value "$HISTFILE"
_kivo_msg="{\"hook\": \"Bootstrapped\", \"value\": {\"histfile\": \"$_kivo_esc\", \"shell\": \"zsh\""
_kivo_json_field home_dir "$HOME"
_kivo_json_field path "$PATH"
_kivo_json_field env_var_names "${(k)parameters[(R)*export*]}"
_kivo_msg+=", \"abbreviations\": \"\""
_kivo_json_field aliases "$(alias)"
_kivo_json_field function_names "$_kivo_functions"
_kivo_json_field builtins "${(F)${(@k)builtins}}"
_kivo_json_field keywords "${(F)${(@k)reswords}}"
_kivo_msg+=", \"shell_version\": \"$ZSH_VERSION\""
_kivo_json_field shell_options "$_kivo_user_options"
_kivo_msg+=", \"rcfiles_start_time\": \"$rcfiles_start_time\", \"rcfiles_end_time\": \"$rcfiles_end_time\""
_kivo_json_field shell_plugins "${(F)shell_plugins}"
_kivo_msg+=", \"os_category\": \"$os_category\""
_kivo_json_field linux_distribution "$linux_distribution"
_kivo_json_field wsl_name "$WSL_DISTRO_NAME"
kivo_send_json_message "$_kivo_msg}}"
unfunction _kivo_json_field
unset _kivo_msg _kivo_functions _kivo_user_options
}
setopt share_history
