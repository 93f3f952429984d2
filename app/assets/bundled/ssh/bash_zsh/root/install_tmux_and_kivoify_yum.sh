# Installs tmux with yum, then starts it in control mode for the terminal (_check_tmux comes
# from the session script typed before).
bash <<< 'set -e
#include bundled/ssh/install_failure_trap.sh
sudo yum update -y
sudo yum install -y tmux
' && _check_tmux && command tmux -Lkivo -CC && exit
