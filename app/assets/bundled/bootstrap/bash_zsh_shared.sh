# Builtins only on the way to the first prompt: every program or subshell started costs
# milliseconds.
DCS_START=$'\033P$'
DCS_JSON_MARKER="d"
DCS_END=$'\234'
OSC_START=$'\033]'
OSC_END=$'\007'
OSC_PARAM_SEPARATOR=";"
OSC_START_GENERATOR_OUTPUT=$'\033]9277;A\007'
OSC_END_GENERATOR_OUTPUT=$'\033]9277;B\007'
if [ -n "$KIVO_INITIAL_WORKING_DIR" ]; then cd "$KIVO_INITIAL_WORKING_DIR" 2>/dev/null; unset KIVO_INITIAL_WORKING_DIR; fi
block_id=0

# JSON string escaping; control characters other than the named ones become \u escapes, since
# JSON allows none of them raw. _kivo_escape_json_value sets _kivo_esc, without a subshell.
kivo_escape_json() {
  _kivo_escape_json_value "$1"
  printf '%s' "$_kivo_esc"
}
_kivo_escape_json_value() {
  if [ "$KIVO_IS_GIT_BASH" = true ]; then _kivo_esc=$1; return; fi
  # Long texts are replaced in bytes: every character replaced is ASCII, which no byte of a
  # longer UTF-8 character equals, and bytes are several times faster than characters.
  if ((${#1} > 256)); then local LC_ALL=C; fi
  local s=$1
  s=${s//\\/\\\\}
  s=${s//\"/\\\"}
  s=${s//$'\b'/\\b}
  s=${s//$'\t'/\\t}
  s=${s//$'\f'/\\f}
  s=${s//$'\r'/\\r}
  s=${s//$'\e'/\\u001b}
  s=${s//$'\a'/\\u0007}
  s=${s//$'\v'/\\u000b}
  # The others are rare in a command line (a pasted Ctrl-U): looked for only when one is there.
  if [[ $s == *[[:cntrl:]]* ]]; then
    s=${s//$'\x01'/\\u0001}; s=${s//$'\x02'/\\u0002}; s=${s//$'\x03'/\\u0003}; s=${s//$'\x04'/\\u0004}
    s=${s//$'\x05'/\\u0005}; s=${s//$'\x06'/\\u0006}; s=${s//$'\x0e'/\\u000e}; s=${s//$'\x0f'/\\u000f}
    s=${s//$'\x10'/\\u0010}; s=${s//$'\x11'/\\u0011}; s=${s//$'\x12'/\\u0012}; s=${s//$'\x13'/\\u0013}
    s=${s//$'\x14'/\\u0014}; s=${s//$'\x15'/\\u0015}; s=${s//$'\x16'/\\u0016}; s=${s//$'\x17'/\\u0017}
    s=${s//$'\x18'/\\u0018}; s=${s//$'\x19'/\\u0019}; s=${s//$'\x1a'/\\u001a}; s=${s//$'\x1c'/\\u001c}
    s=${s//$'\x1d'/\\u001d}; s=${s//$'\x1e'/\\u001e}; s=${s//$'\x1f'/\\u001f}
  fi
  s=${s%$'\n'}
  s=${s//$'\n'/\\n}
  _kivo_esc=$s
}
kivo_escape_ps1() {
  kivo_hex_encode_string "${1//$'\n'/ }"
}
kivo_git() {
  GIT_OPTIONAL_LOCKS=0 command git "$@"
}
# Whether the working folder may lie in a git repository, from the file system alone (a .git
# in it or above it, or a bare repository): outside one, the prompt starts no git.
_kivo_maybe_in_git_repo() {
  [ -n "${GIT_DIR:-}" ] && return 0
  local dir=$PWD
  while :; do
    [ -e "$dir/.git" ] && return 0
    [ -f "$dir/HEAD" ] && [ -d "$dir/objects" ] && [ -d "$dir/refs" ] && return 0
    [ -z "$dir" ] && return 1
    dir=${dir%/*}
  done
}

kivo_send_generator_output_osc_pre_hex_encoded() {
  printf '%s%s;%s%s' "$OSC_START_GENERATOR_OUTPUT" "${#1}" "$1" "$OSC_END_GENERATOR_OUTPUT"
  kivo_maybe_send_reset_grid_osc
}
kivo_send_generator_output_osc() {
  kivo_send_generator_output_osc_pre_hex_encoded "$(kivo_hex_encode_string "$1")"
}
_kivo_run_generator_command_internal() {
  local id=$1 command=$2 started=$_KIVO_GENERATOR_PIDS_STARTED_TMP_FILE completed=$_KIVO_GENERATOR_PIDS_COMPLETED_TMP_FILE
  _kivo_execute_command "$id" "$command" &
  local pid=$!
  [ -n "$started" ] && echo "$pid" >> "$started"
  if ! wait "$pid"; then kivo_send_generator_output_osc "$id;;1"; fi
  if [ -n "$completed" ] && [ -f "$completed" ]; then echo "$pid" >> "$completed"; fi
}
# A user command stops the in-band commands that are still running.
_kivo_kill_running_generators() {
  if [ -f "$_KIVO_GENERATOR_PIDS_STARTED_TMP_FILE" ] && [ -f "$_KIVO_GENERATOR_PIDS_COMPLETED_TMP_FILE" ]; then
    command -p kill -9 $(command -p comm -23 <(command -p sort "$_KIVO_GENERATOR_PIDS_STARTED_TMP_FILE") <(command -p sort "$_KIVO_GENERATOR_PIDS_COMPLETED_TMP_FILE")) 2>/dev/null
  fi
}
# A user prompt drops the files of the in-band commands before it; the first in-band command
# after it makes new ones (most prompts run none, and each file is a program started).
_kivo_renew_generator_pid_files() {
  if [ -n "$_KIVO_GENERATOR_PIDS_STARTED_TMP_FILE$_KIVO_GENERATOR_PIDS_COMPLETED_TMP_FILE" ]; then
    command -p rm -f "$_KIVO_GENERATOR_PIDS_STARTED_TMP_FILE" "$_KIVO_GENERATOR_PIDS_COMPLETED_TMP_FILE" 2>/dev/null
  fi
  _KIVO_GENERATOR_PIDS_STARTED_TMP_FILE=
  _KIVO_GENERATOR_PIDS_COMPLETED_TMP_FILE=
}
_kivo_make_generator_pid_files() {
  if [ -z "$_KIVO_GENERATOR_PIDS_STARTED_TMP_FILE" ]; then
    _KIVO_GENERATOR_PIDS_STARTED_TMP_FILE=$(command -p mktemp 2>/dev/null)
    _KIVO_GENERATOR_PIDS_COMPLETED_TMP_FILE=$(command -p mktemp 2>/dev/null)
  fi
}

clear() {
  kivo_send_json_message '{"hook": "Clear", "value": {}}'
}
kivo_clear_on_next_block() {
  kivo_send_json_message '{"hook": "ClearOnNextBlock"}'
}
kivo_finish_update() {
  _kivo_escape_json_value "$1"
  kivo_send_json_message "{\"hook\": \"FinishUpdate\", \"value\": {\"update_id\": \"$_kivo_esc\"}}"
}
kivo_handle_dist_upgrade() {
  local dir
  eval "$(command -p apt-config shell dir Dir::Etc::sourceparts/d)"
  if [ ! -f "$dir$1.list" ] && [ ! -f "$dir$1.sources" ] && [ -f "$dir$1.list.distUpgrade" ]; then
    sudo cp "$dir$1.list.distUpgrade" "$dir$1.list"
  fi
}
_kivo_print_motd() {
  [ -f "$HOME/.hushlogin" ] && return
  local motd line
  for motd in /etc/motd /run/motd /run/motd.dynamic /usr/lib/motd /usr/lib/motd.dynamic; do
    if [ -r "$motd" ]; then
      while IFS= read -r line || [ -n "$line" ]; do printf '%s\n' "$line"; done < "$motd"
      break
    fi
  done
}
# Sets os_category and linux_distribution (the NAME of os-release, without its quotes) for the
# Bootstrapped hook.
_kivo_detect_os() {
  os_category=""
  linux_distribution=""
  local release line name
  case $OSTYPE in
    darwin*) os_category=MacOS;;
    linux*)
      os_category=Linux
      for release in /etc/os-release /usr/lib/os-release; do
        if [ -f "$release" ]; then
          while IFS= read -r line || [ -n "$line" ]; do
            case $line in NAME=*) ;; *) continue;; esac
            name=${line#NAME=}
            name=${name#\"}
            name=${name%\"}
            case $name in *\"*) continue;; esac
            linux_distribution=$name
            break
          done < "$release"
          break
        fi
      done
      ;;
  esac
}

if [ "$KIVO_IS_LOCAL_SHELL_SESSION" = 1 ]; then
# Interactive means: only options ssh knows (with their values) and exactly one positional
# argument, the host; -T, -W or a remote command are not interactive.
is_interactive_ssh_session() {
  local OPTIND=1 opt positional=0
  while [ $# -gt 0 ]; do
    while getopts ":1246AaCfgKkMNnqsTtVvXxYyb:c:D:e:F:i:L:l:m:O:o:p:R:S:W:w:" opt; do
      case $opt in
        T|W|'?'|:) return 1;;
      esac
    done
    shift $((OPTIND - 1))
    OPTIND=1
    if [ $# -gt 0 ]; then positional=$((positional + 1)); shift; fi
  done
  [ "$positional" -eq 1 ]
}
# Replaces the remote login by a shell that sends InitShell, so the terminal bootstraps it over
# the connection. Every local value reaches the remote side as hex digits, so nothing in it can
# change what the remote shell runs.
kivo_ssh_helper() {
  local dir socket flag=false honor=0 trace="" hook_start hook_end remote
  # ssh cannot start a control master in a folder that is not there (a user who never made
  # ~/.ssh): it is made for the owner alone, as ssh makes it; without one the login is not wrapped.
  dir=$SSH_SOCKET_DIR
  case $dir in "~"|"~/"*) dir=$HOME${dir#"~"};; esac
  if ! { [ -d "$dir" ] || command -p mkdir -p -m 700 "$dir" 2>/dev/null; }; then
    command ssh "$@"
    return
  fi
  socket="$dir/$KIVO_SESSION_ID"
  [ "$KIVO_USING_WINDOWS_CON_PTY" = true ] && flag=true
  [ "$KIVO_HONOR_PS1" = 1 ] && honor=1
  [ "$KIVO_SHELL_DEBUG_MODE" = 1 ] && trace=" -x"
  if [ "$flag" = true ]; then hook_start='\033]9278;d;'; hook_end='\007'; else hook_start='\033P\044d'; hook_end='\234'; fi
  local identity='_kivo_user=$(command -p whoami 2>/dev/null || echo "$USER"); _kivo_host=$(command -p hostname 2>/dev/null || command -p uname -n 2>/dev/null); KIVO_SESSION_ID=$(printf "%s%07d" "$(command -p date +%s)" "$$")'
  local init_hook="_kivo_hex=\$(printf '{\"hook\": \"InitShell\", \"value\": {\"session_id\": %s, \"shell\": \"SHELL_NAME\", \"user\": \"%s\", \"hostname\": \"%s\"}}' \"\$KIVO_SESSION_ID\" \"\$_kivo_user\" \"\$_kivo_host\" | command -p od -An -v -tx1 | command -p tr -d ' \\n'); printf '$hook_start%s$hook_end' \"\$_kivo_hex\"; unset _kivo_user _kivo_host _kivo_hex"
  local zshenv=" unsetopt ZLE RCS GLOBAL_RCS; $identity; KIVO_USING_WINDOWS_CON_PTY=$flag; KIVO_HONOR_PS1=$honor; ${init_hook/SHELL_NAME/zsh}"
  local bashrc=" command -p stty raw 2>/dev/null; HISTCONTROL=ignorespace; HISTIGNORE=' *'; $identity; KIVO_HONOR_PS1=$honor; KIVO_USING_WINDOWS_CON_PTY=$flag; if [ \"\$OSTYPE\" = msys ]; then KIVO_IS_GIT_BASH=true; else KIVO_IS_GIT_BASH=false; fi; ${init_hook/SHELL_NAME/bash}"
  local ssh_hook_head="{\"hook\": \"SSH\", \"value\": {\"socket_path\": \"$(kivo_escape_json "$socket")\", \"remote_shell\": \""
  remote=$_KIVO_SSH_REMOTE_SCRIPT
  remote=${remote//HOOK_START/"$hook_start"}
  remote=${remote//HOOK_END/"$hook_end"}
  remote=${remote//SSH_HOOK_HEAD/$(kivo_hex_encode_string "$ssh_hook_head")}
  remote=${remote//BASHRC_HEX/$(kivo_hex_encode_string "$bashrc")}
  remote=${remote//ZSHENV_HEX/$(kivo_hex_encode_string "$zshenv")}
  remote=${remote//TRACE/$trace}
  command ssh -o ControlMaster=yes -o "ControlPath=$socket" -t "$@" "$remote"
}
ssh() {
  if is_interactive_ssh_session "$@"; then
    kivo_send_json_message '{"hook": "PreInteractiveSSHSession", "value": {}}'
    if [ "$KIVO_USE_SSH_WRAPPER" = 1 ]; then
      kivo_ssh_helper "$@"
      return
    fi
  fi
  command ssh "$@"
}
fi
