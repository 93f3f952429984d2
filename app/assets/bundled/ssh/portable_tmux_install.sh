mkdir -p "$HOME/.kivo/tmux"
cd "$HOME/.kivo/tmux"
case "$(uname -m)" in
x86_64|amd64) arch=amd64; digest=@@TMUX_SHA256_AMD64@@;;
aarch64) arch=arm64; digest=@@TMUX_SHA256_ARM64@@;;
*) echo "Unsupported architecture $(uname -m)"; false;;
esac
curl -fsSL -o tmux.tar.gz "@@TMUX_DOWNLOAD_URL@@/tmux-$arch.tar.gz" || wget -q -O tmux.tar.gz "@@TMUX_DOWNLOAD_URL@@/tmux-$arch.tar.gz"
test "$(sha256sum tmux.tar.gz | cut -d " " -f 1)" = "$digest"
mkdir -p local
tar -xzf tmux.tar.gz -C local
rm -f tmux.tar.gz
printf "%s\n" "TERM=tmux-256color LD_LIBRARY_PATH=\"$HOME/.kivo/tmux/local/lib\" TERMINFO=\"$HOME/.kivo/tmux/local/share/terminfo/\" exec \"$HOME/.kivo/tmux/local/bin/tmux\" \"\$@\"" > execute_tmux.sh
chmod +x execute_tmux.sh
