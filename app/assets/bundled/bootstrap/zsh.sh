 setopt interactivecomments; _kivo_ps1=$PS1; _kivo_ps2=$PS2; PS1=; PS2=
 read -r -d '' KIVO_BOOTSTRAP_VAR <<'EOM'; PS1=$_kivo_ps1; PS2=$_kivo_ps2; unset _kivo_ps1 _kivo_ps2; command -p stty echo 2>/dev/null; eval "$KIVO_BOOTSTRAP_VAR"; unset KIVO_BOOTSTRAP_VAR
if [[ -z "$KIVO_BOOTSTRAPPED" ]]; then
IFS= read -r -d '' _KIVO_SSH_REMOTE_SCRIPT <<'KIVO_REMOTE'
#include bundled/bootstrap/ssh_wrapper_remote.sh
KIVO_REMOTE
#include bundled/bootstrap/bash_zsh_shared.sh
#include bundled/bootstrap/zsh_body.sh
fi
EOM
