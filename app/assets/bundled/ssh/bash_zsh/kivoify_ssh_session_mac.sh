# Kivoifies this SSH session on macOS: starts tmux in control mode for the terminal, or reports
# why it cannot. Typed into the remote bash or zsh as one line.
#include bundled/ssh/bash_zsh/kivoify_common.sh
_system_details() {
  local pkg="" writable_home=false
  _find brew && pkg=homebrew
  [ -w "$HOME" ] && writable_home=true
  printf "{\"os\": \"Darwin\", \"pkg\": \"%s\", \"shell\": \"%s\", \"root_access\": \"no_root_access\", \"writable_home\": %s}" "$pkg" "$(_json "${SHELL##*/}")" "$writable_home"
}
_check_tmux && "$_KIVO_TMUX" -Lkivo -CC && exit
