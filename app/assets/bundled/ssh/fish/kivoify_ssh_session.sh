# Kivoifies this SSH session: starts tmux in control mode for the terminal, or reports why it
# cannot. Typed into the remote fish as one line; a tmux on the PATH comes first.
#include bundled/ssh/fish/kivoify_common.sh
set -g _kivo_tmux_order system launcher
function _system_details
    set -l pkg ""
    set -l root_access no_root_access
    set -l writable_home false
    set -l sudo_answer
    if test (uname) = Darwin
        _is brew; and set pkg homebrew
    end
    # A keyword may not follow else once the script is one line.
    if test (uname) != Darwin
        for candidate in pacman zypper dnf yum apt
            if _is $candidate; and begin; test $candidate != yum; or _is yumdownloader; end
                set pkg $candidate
                break
            end
        end
    end
    if _is sudo
        set sudo_answer (sudo -vn 2>&1; sudo -ln 2>&1)
    end
    if string match -q -- '*may run*' $sudo_answer; or string match -q -- '*a password*' $sudo_answer
        set root_access can_run_sudo
    else if test (id -u) = 0; and test (whoami) = root
        set root_access is_root
    end
    test -w $HOME; and set writable_home true
    printf '{"os": "%s", "pkg": "%s", "shell": "fish", "root_access": "%s", "writable_home": %s}' (_json (uname)) $pkg $root_access $writable_home
end
_check_tmux; and $_KIVO_TMUX -Lkivo -CC; and exit
