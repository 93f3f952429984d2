# Kivoifies this SSH session on macOS: starts tmux in control mode for the terminal, or reports
# why it cannot. Typed into the remote fish as one line; the program's own tmux comes first.
#include bundled/ssh/fish/kivoify_common.sh
set -g _kivo_tmux_order launcher system
function _system_details
    set -l pkg ""
    set -l writable_home false
    _is brew; and set pkg homebrew
    test -w $HOME; and set writable_home true
    printf '{"os": "Darwin", "pkg": "%s", "shell": "fish", "root_access": "no_root_access", "writable_home": %s}' $pkg $writable_home
end
_check_tmux; and $_KIVO_TMUX -Lkivo -CC; and exit
