# Installs tmux with pacman, then starts it in control mode for the terminal (_check_tmux comes
# from the session script typed before).
bash <<< 'set -e
#include bundled/ssh/install_failure_trap.sh
sudo pacman -Syu --noconfirm
sudo pacman -S --noconfirm tmux
' && _check_tmux && command tmux -Lkivo -CC && exit
