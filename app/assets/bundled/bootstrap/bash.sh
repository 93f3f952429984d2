 HISTCONTROL=ignorespace
 unset HISTIGNORE
 if declare -F bash_preexec_imported >/dev/null || [ -n "${__bp_imported:-}" ]; then BASH_PREEXEC_IN_ETC_BASHRC=1; fi
 case $- in *H*) _kivo_histexpand=1;; esac; set +H; _kivo_line_editing=; if [ -n "$_kivo_own_shell" ]; then if [[ -o emacs ]]; then _kivo_line_editing=emacs; elif [[ -o vi ]]; then _kivo_line_editing=vi; fi; if [ -n "$_kivo_line_editing" ]; then set +o "$_kivo_line_editing"; fi; fi; unset _kivo_own_shell
 read -r -d '' KIVO_BOOTSTRAP_VAR <<'EOM'
if [ -z "$KIVO_BOOTSTRAPPED" ]; then
#include bundled/bootstrap/bash_preexec.sh
IFS= read -r -d '' _KIVO_SSH_REMOTE_SCRIPT <<'KIVO_REMOTE'
#include bundled/bootstrap/ssh_wrapper_remote.sh
KIVO_REMOTE
#include bundled/bootstrap/bash_zsh_shared.sh
#include bundled/bootstrap/bash_body.sh
fi
EOM
 command -p stty sane 2>/dev/null; if [ -n "$_kivo_line_editing" ]; then set -o "$_kivo_line_editing"; fi; unset _kivo_line_editing; eval "$KIVO_BOOTSTRAP_VAR"; unset KIVO_BOOTSTRAP_VAR; if [ -n "$_kivo_histexpand" ]; then set -H; fi; unset _kivo_histexpand
