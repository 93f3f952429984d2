 setopt interactivecomments
 read -r -d '' KIVO_BOOTSTRAP_VAR <<'EOM'; eval "$KIVO_BOOTSTRAP_VAR"; unset KIVO_BOOTSTRAP_VAR
#include bundled/bootstrap/zsh_body.sh
EOM
