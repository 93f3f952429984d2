# Kivoifies this SSH session: starts tmux in control mode for the terminal, or reports why it
# cannot. Typed into the remote bash or zsh as one line.
#include bundled/ssh/bash_zsh/kivoify_common.sh
_system_details() {
  local pkg="" root_access=no_root_access writable_home=false candidate
  if [ "$(uname)" = Darwin ]; then
    _find brew && pkg=homebrew
  else
    for candidate in pacman zypper dnf yum apt; do
      if _find "$candidate" && { [ "$candidate" != yum ] || _find yumdownloader; }; then pkg=$candidate; break; fi
    done
  fi
  if _find sudo; then
    case "$(sudo -vn 2>&1; sudo -ln 2>&1)" in
      *"may run"*|*"a password"*) root_access=can_run_sudo;;
    esac
  fi
  if [ "$root_access" = no_root_access ] && [ "$(id -u)" = 0 ] && [ "$(whoami)" = root ]; then root_access=is_root; fi
  [ -w "$HOME" ] && writable_home=true
  printf "{\"os\": \"%s\", \"pkg\": \"%s\", \"shell\": \"%s\", \"root_access\": \"%s\", \"writable_home\": %s}" "$(_json "$(uname)")" "$pkg" "$(_json "${SHELL##*/}")" "$root_access" "$writable_home"
}
_check_tmux && "$_KIVO_TMUX" -Lkivo -CC && exit
