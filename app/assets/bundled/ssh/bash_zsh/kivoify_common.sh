# Functions of the SSH kivoify scripts for bash and zsh; they stay in the remote shell, where
# the install scripts call _check_tmux again.
_find() {
  command -v "$1" >/dev/null 2>&1
}
# JSON string text: quotes, backslashes and control characters escaped.
_json() {
  local s=$1 bs nl tab cr
  bs=$(printf "\134"); nl=$(printf "\nx"); nl=${nl%x}; tab=$(printf "\t"); cr=$(printf "\r")
  s=${s//"$bs"/"$bs$bs"}; s=${s//\"/"$bs\""}; s=${s//"$nl"/"${bs}n"}; s=${s//"$tab"/"${bs}t"}; s=${s//"$cr"/"${bs}r"}
  printf "%s" "$s" | tr -d "\000-\037"
}
_log() {
  printf "\033P\044d%s\234" "$(printf "{\"hook\": \"%s\", \"value\": %s}" "$1" "$2" | od -An -v -tx1 | tr -d " \n")"
}
_err() {
  _log RemoteKivoificationIsUnavailable "$1"
}
_check_tmux() {
  local installer version
  _KIVO_TMUX=""
  if [ -x "$HOME/.kivo/tmux/execute_tmux.sh" ]; then _KIVO_TMUX="$HOME/.kivo/tmux/execute_tmux.sh"; installer=kivo
  elif _find tmux; then _KIVO_TMUX=tmux; installer=user; fi
  if [ -z "$_KIVO_TMUX" ]; then
    _err "{\"TmuxNotInstalled\": $(_system_details)}"
    return 1
  fi
  _log SshTmuxInstaller "\"$installer\""
  version=$("$_KIVO_TMUX" -V 2>/dev/null); version=${version#* }; version=${version%% *}
  case "$version" in
    ""|tmux*) _err "\"TmuxFailed\""; return 1;;
  esac
  if [ "$(printf "%s\n%s\n" "$version" 2.9 | sort -V | tail -n 1)" = 2.9 ]; then
    _err "{\"UnsupportedTmuxVersion\": $(_system_details)}"
    return 1
  fi
}
