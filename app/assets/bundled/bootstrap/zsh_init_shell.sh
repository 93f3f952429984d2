# First commands of a new local zsh, typed into the shell: session id and the InitShell hook.
# Every line starts with a blank so that history (zsh -g) ignores it; the lines are joined
# with ";".
 unsetopt ZLE
# The bootstrap is typed next: the terminal shows none of it.
 command -p stty -echo 2>/dev/null
# Seconds since the epoch followed by the process id: unique per shell on this host.
 zmodload zsh/datetime 2>/dev/null
 printf -v KIVO_SESSION_ID '%s%07d' "${EPOCHSECONDS:-$(command -p date +%s)}" "$$"
# A plain command substitution runs its program in the forked child itself (one process, not
# a subshell and then the program): the redirection stays outside it.
 { _kivo_user=$(command -p whoami); } 2>/dev/null; if [ -z "$_kivo_user" ]; then _kivo_user=$USER; fi
 _kivo_host=${HOST:-$(command -p hostname 2>/dev/null || command -p uname -n 2>/dev/null)}
# The hook's hex digits from zsh itself: no programs to start.
 printf -v _kivo_hex '{"hook": "InitShell", "value": {"session_id": %s, "shell": "zsh", "user": "%s", "hostname": "%s"}}' "$KIVO_SESSION_ID" "$_kivo_user" "$_kivo_host"
 () { emulate -L zsh; setopt nomultibyte; local -a bytes; bytes=(${(s::)1}); printf -v _kivo_hex '%02x' "'"${^bytes[@]}; } "$_kivo_hex"
 KIVO_USING_WINDOWS_CON_PTY=@@USING_CON_PTY_BOOLEAN@@
 if [ "$KIVO_USING_WINDOWS_CON_PTY" = true ]; then printf '\033]9278;d;%s\007' "$_kivo_hex"; else printf '\033P$d%s\234' "$_kivo_hex"; fi
 unset _kivo_user _kivo_host _kivo_hex
