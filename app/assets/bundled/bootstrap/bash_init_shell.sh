# First commands of a new local bash (read as its rc file): session id and the InitShell hook.
# Each line that is not a comment is one complete command; the lines are joined with ";".
# Raw and without echo until the bootstrap the terminal types next has been read: it arrives as
# it is sent, and none of it comes back.
command -p stty raw -echo 2>/dev/null
HISTCONTROL=ignorespace
HISTIGNORE=" *"
# Seconds since the epoch followed by the process id: unique per shell on this host, so the
# histories of two sessions started in the same second never share an id.
# The shell's own clock and host name where it has them (bash 5 and later): no programs to start.
printf -v KIVO_SESSION_ID '%s%07d' "${EPOCHSECONDS:-$(command -p date +%s)}" "$$"
# bash 4.4 and later name the user themselves, as the prompt's \u: no program to start. A user
# without a passwd entry is "I have no name!" there, and whoami fails. Older ones run whoami in a
# plain command substitution, which runs it in the forked child itself (one process, not a
# subshell and then the program): the redirection stays outside it.
if ((BASH_VERSINFO[0] * 100 + BASH_VERSINFO[1] >= 404)); then _kivo_user='\u'; _kivo_user=${_kivo_user@P}; else { _kivo_user=$(command -p whoami); } 2>/dev/null; fi
if [ -z "$_kivo_user" ] || [ "$_kivo_user" = "I have no name!" ]; then _kivo_user=$USER; fi
_kivo_host=${HOSTNAME:-$(command -p hostname 2>/dev/null || command -p uname -n 2>/dev/null)}
if [ "$OSTYPE" = msys ]; then KIVO_IS_GIT_BASH=true; else KIVO_IS_GIT_BASH=false; fi
KIVO_USING_WINDOWS_CON_PTY=@@USING_CON_PTY_BOOLEAN@@
# A shell of our own: nothing but the typed script comes before its first prompt (keys go to the
# input box until then), so the script may be read without the line editor.
_kivo_own_shell=1
# The hook's hex digits from bash itself (one printf for all bytes: no programs to start).
_kivo_hex_of() { local LC_ALL=C; local text=$1 i; local -a chars; for ((i = 0; i < ${#text}; i++)); do chars[i]="'${text:i:1}"; done; printf -v _kivo_hex '%02x' "${chars[@]}"; }
if [ "$KIVO_IS_GIT_BASH" = true ]; then printf '\033]9278;k;A;InitShell\007\033]9278;k;B;session_id;%s\007\033]9278;k;B;shell;bash\007\033]9278;k;B;user;%s\007\033]9278;k;B;hostname;%s\007\033]9278;k;C\007' "$KIVO_SESSION_ID" "$_kivo_user" "$_kivo_host"; else printf -v _kivo_hex '{"hook": "InitShell", "value": {"session_id": %s, "shell": "bash", "user": "%s", "hostname": "%s"}}' "$KIVO_SESSION_ID" "$_kivo_user" "$_kivo_host"; _kivo_hex_of "$_kivo_hex"; fi
if [ "$KIVO_IS_GIT_BASH" = true ]; then :; elif [ "$KIVO_USING_WINDOWS_CON_PTY" = true ]; then printf '\033]9278;d;%s\007' "$_kivo_hex"; else printf '\033P$d%s\234' "$_kivo_hex"; fi
unset _kivo_user _kivo_host _kivo_hex
