 HISTCONTROL=ignorespace; unset HISTIGNORE; if declare -F bash_preexec_imported >/dev/null || [ -n "${__bp_imported:-}" ]; then BASH_PREEXEC_IN_ETC_BASHRC=1; fi; if [ -z "${BASH_SOURCE[0]}" ]; then KIVO_BOOTSTRAP_VAR=; while IFS= read -r _kivo_line && [ "$_kivo_line" != "#kivo-bootstrap-end" ]; do KIVO_BOOTSTRAP_VAR+=$_kivo_line$'\n'; done; unset _kivo_line; eval "$KIVO_BOOTSTRAP_VAR"; unset KIVO_BOOTSTRAP_VAR; fi
# Typed in, only the line above goes through the line editor, which takes its input a byte at
# a time; the builtin read takes the rest a line at a time (the terminal is in canonical mode
# without echo), up to the last line. Sourced from a file, the lines below run as they stand
# and the last one is a comment.
command -p stty sane 2>/dev/null
if [ -z "$KIVO_BOOTSTRAPPED" ]; then
#include bundled/bootstrap/bash_preexec.sh
IFS= read -r -d '' _KIVO_SSH_REMOTE_SCRIPT <<'KIVO_REMOTE'
#include bundled/bootstrap/ssh_wrapper_remote.sh
KIVO_REMOTE
#include bundled/bootstrap/bash_zsh_shared.sh
#include bundled/bootstrap/bash_body.sh
fi
#kivo-bootstrap-end
