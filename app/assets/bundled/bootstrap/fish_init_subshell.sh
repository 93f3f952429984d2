# InitShell of a fish kivoified as a subshell; carried inside the subshell command.
# Seconds since the epoch followed by the process id: unique per shell on this host.
set -g KIVO_SESSION_ID (printf '%s%07d' (command date +%s) $fish_pid)
set -l _kivo_user (command whoami 2>/dev/null; or echo $USER)
set -l _kivo_host (command hostname 2>/dev/null; or command uname -n 2>/dev/null)
set -g KIVO_USING_WINDOWS_CON_PTY @@USING_CON_PTY_BOOLEAN@@
set -l _kivo_hex (printf '{"hook": "InitShell", "value": {"session_id": %s, "user": "%s", "hostname": "%s", "shell": "fish", "is_subshell": true, "wsl_name": "%s"}}' $KIVO_SESSION_ID $_kivo_user $_kivo_host "$WSL_DISTRO_NAME" | command od -An -v -tx1 | command tr -d ' \n')
if test "$KIVO_USING_WINDOWS_CON_PTY" = true; printf '\e]9278;d;%s\a' $_kivo_hex; else; printf '\eP$d%s' $_kivo_hex; command printf '\234'; end
