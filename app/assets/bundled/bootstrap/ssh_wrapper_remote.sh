export TERM_PROGRAM="KivoTerminal"
_kivo_shell=${SHELL##*/}
_kivo_unhex() { if command -v xxd >/dev/null 2>&1; then printf "%s" "$1" | xxd -p -r; else _kivo_h=$1; while [ -n "$_kivo_h" ]; do _kivo_p=${_kivo_h%"${_kivo_h#??}"}; _kivo_h=${_kivo_h#??}; printf "%b" "\0$(printf "%o" "0x$_kivo_p")"; done; fi; }
printf "HOOK_START%s%s%sHOOK_END" SSH_HOOK_HEAD "$(printf "%s" "$_kivo_shell" | od -An -v -tx1 | tr -d " \n")" 227d7d
case $_kivo_shell in
bash) export KIVO_LOGIN_SHELL=1; eval "exec -a bash bash --rcfile <(_kivo_unhex BASHRC_HEX)";;
zsh) _kivo_dir=$(mktemp -d "$HOME/kivotmp.XXXXXX" 2>/dev/null)
  if [ -n "$_kivo_dir" ] && _kivo_unhex ZSHENV_HEX > "$_kivo_dir/.zshenv"; then export TMPPREFIX="$HOME/.zshtmp-" KIVO_SSH_RCFILES="${ZDOTDIR:-$HOME}" ZDOTDIR="$_kivo_dir"; else echo "Failed to bootstrap kivo. Continuing with a non-bootstrapped shell."; fi
  exec -l zsh -gTRACE;;
*) if [ ! -f "$HOME/.hushlogin" ]; then for _kivo_m in /etc/motd /run/motd /run/motd.dynamic /usr/lib/motd /usr/lib/motd.dynamic; do if [ -r "$_kivo_m" ]; then cat "$_kivo_m"; break; fi; done; fi
  if [ -r /etc/profile ]; then . /etc/profile; fi
  exec "$SHELL";;
esac
