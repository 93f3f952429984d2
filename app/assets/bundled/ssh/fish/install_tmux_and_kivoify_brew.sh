# Installs tmux with Homebrew, then starts it in control mode for the terminal.
brew install tmux
if test $status -eq 0
    command tmux -Lkivo -CC
    and exit
end
