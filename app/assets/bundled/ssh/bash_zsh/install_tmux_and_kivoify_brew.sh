# Installs tmux with Homebrew, then starts it in control mode for the terminal.
brew install tmux && command tmux -Lkivo -CC && exit
