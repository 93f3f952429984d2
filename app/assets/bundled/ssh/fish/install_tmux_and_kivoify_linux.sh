# Installs a portable tmux into ~/.kivo/tmux, then starts it in control mode for the terminal.
# The install program runs in bash; a failing step reports TmuxInstallFailed.
bash -c 'set -e
#include bundled/ssh/install_failure_trap.sh
#include bundled/ssh/portable_tmux_install.sh
'
and "$HOME/.kivo/tmux/execute_tmux.sh" -Lkivo -CC
and exit
