# Functions of the SSH kivoify scripts for fish; _kivo_tmux_order says which tmux to try first.
function _is
    command -v $argv[1] >/dev/null 2>&1
end
function _json
    set -l s (string join \n -- $argv | string collect)
    set s (string replace -a -- '\\' '\\\\' $s | string collect)
    set s (string replace -a -- '"' '\\"' $s | string collect)
    set s (string replace -a -- \n '\\n' $s | string collect)
    set s (string replace -a -- \t '\\t' $s | string collect)
    set s (string replace -a -- \r '\\r' $s | string collect)
    printf '%s' $s | tr -d '\000-\037'
end
function _log
    printf '\eP$d%s' (printf '{"hook": "%s", "value": %s}' $argv[1] $argv[2] | od -An -v -tx1 | tr -d ' \n')
    echo -n \X9c
end
function _err
    _log RemoteKivoificationIsUnavailable $argv[1]
end
function _check_tmux
    set -g _KIVO_TMUX ""
    set -l installer ""
    for candidate in $_kivo_tmux_order
        if test $candidate = launcher; and test -x $HOME/.kivo/tmux/execute_tmux.sh
            set _KIVO_TMUX $HOME/.kivo/tmux/execute_tmux.sh
            set installer kivo
            break
        else if test $candidate = system; and _is tmux
            set _KIVO_TMUX tmux
            set installer user
            break
        end
    end
    if test -z "$_KIVO_TMUX"
        _err '{"TmuxNotInstalled": '(_system_details)'}'
        return 1
    end
    _log SshTmuxInstaller "\"$installer\""
    set -l tmux_version ($_KIVO_TMUX -V 2>/dev/null | string split ' ')[2]
    if test -z "$tmux_version"
        _err '"TmuxFailed"'
        return 1
    end
    if test (printf '%s\n%s\n' $tmux_version 2.9 | sort -V | tail -n 1) = 2.9
        _err '{"UnsupportedTmuxVersion": '(_system_details)'}'
        return 1
    end
end
