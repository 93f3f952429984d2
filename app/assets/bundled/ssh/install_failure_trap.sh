_json() { local s=$1 bs nl tab cr; bs=$(printf "\134"); nl=$(printf "\nx"); nl=${nl%x}; tab=$(printf "\t"); cr=$(printf "\r"); s=${s//"$bs"/"$bs$bs"}; s=${s//\"/"$bs\""}; s=${s//"$nl"/"${bs}n"}; s=${s//"$tab"/"${bs}t"}; s=${s//"$cr"/"${bs}r"}; printf "%s" "$s" | tr -d "\000-\037"; }
_fail() { printf "\033P\044d%s\234" "$(printf "{\"hook\": \"TmuxInstallFailed\", \"value\": {\"line\": \"%s\", \"command\": \"%s\"}}" "$(_json "$1")" "$(_json "$2")" | od -An -v -tx1 | tr -d " \n")"; rm -rf "$HOME/.kivo/tmux"; }
trap "_fail \$LINENO \"\$BASH_COMMAND\"" ERR
