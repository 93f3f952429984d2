 setopt interactivecomments; if [[ $ZSH_EVAL_CONTEXT == toplevel ]]; then KIVO_BOOTSTRAP_VAR=; while IFS= read -r _kivo_line && [[ $_kivo_line != "#kivo-bootstrap-end" ]]; do KIVO_BOOTSTRAP_VAR+=$_kivo_line$'\n'; done; unset _kivo_line; eval "$KIVO_BOOTSTRAP_VAR"; unset KIVO_BOOTSTRAP_VAR; fi
# Typed in, only the line above is read as shell input; the builtin read takes the rest, up to
# the last line (the terminal does not echo it). Sourced from a file, the lines below run as
# they stand and the last one is a comment.
command -p stty echo 2>/dev/null
if [[ -z "$KIVO_BOOTSTRAPPED" ]]; then
IFS= read -r -d '' _KIVO_SSH_REMOTE_SCRIPT <<'KIVO_REMOTE'
#include bundled/bootstrap/ssh_wrapper_remote.sh
KIVO_REMOTE
#include bundled/bootstrap/bash_zsh_shared.sh
#include bundled/bootstrap/zsh_body.sh
fi
#kivo-bootstrap-end
