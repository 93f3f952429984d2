#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need.
# Idempotent: asks dpkg first and calls apt-get only for what is missing.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config git clang libclang-rt-14-dev
  # clang 19 for the fuzzers: older clangs report a concepts level that hides libstdc++ 12's <expected>
  clang-19 libclang-rt-19-dev llvm-19
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev libvterm-dev
  # storage, compression, repositories
  libsqlite3-dev libsqlitecpp-dev zlib1g-dev libzstd-dev libbrotli-dev liblz4-dev libgit2-dev
  # text, parsing, serialisation
  libonig-dev libtree-sitter-dev nlohmann-json3-dev libsimdjson-dev libyaml-cpp-dev
  libtomlplusplus-dev libpugixml-dev libre2-dev libpcre2-dev libutf8proc-dev libfribidi-dev
  libunibreak-dev libdtl-dev libgumbo-dev
  # network
  libcurl4-openssl-dev libboost-dev libssl-dev ca-certificates
  # logging, secrets, parallelism
  libspdlog-dev libfmt-dev libsecret-1-dev libsodium-dev libtbb-dev libglib2.0-dev
  # images
  libstb-dev libwebp-dev librsvg2-dev
  # windowing, GPU, fonts, desktop services
  libsdl2-dev libxkbcommon-dev libx11-dev libegl-dev libgl-dev libegl1-mesa-dev libgles-dev
  libegl-mesa0 libgl1-mesa-dri libfontconfig-dev libfreetype-dev libharfbuzz-dev libnotify-dev
  libsystemd-dev libsamplerate0-dev xdg-utils
  # test set-up: a display, fonts (a colour emoji font of fixed-size bitmaps and a CJK face among
  # them), shells
  xvfb xauth fonts-dejavu-core fonts-hack fonts-roboto fonts-noto-color-emoji fonts-droid-fallback zsh fish tmux bash
  # the reference terminal of the start-up and window latency benchmarks, and the latter's XTest input
  xterm libxtst-dev
  # window tests: XTest input, the clipboard read back, keyboard layouts, the screen read back (MIT-SHM)
  xdotool xclip x11-xkb-utils libxext-dev
  # window tests: the full-screen programs a user runs
  vim htop less procps
  # window tests: an SSH login to a server of the test's own on 127.0.0.1
  openssh-client openssh-server
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# ---- npm packages (rendering: SVG icons) ------------------------------------------------------
# Openly licensed assets compiled into the program come from the npm registry at the versions
# pinned in third_party/npm/package.json and package-lock.json (lucide-static, ISC). Node.js and
# npm come with the machine; this block never installs them. Skipped when already installed.
npm_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/third_party/npm"
if [ ! -f "$npm_dir/node_modules/lucide-static/package.json" ]; then
  if command -v npm >/dev/null 2>&1; then
    echo "install-deps: installing npm packages into $npm_dir"
    (cd "$npm_dir" && npm ci --no-audit --no-fund --ignore-scripts)
  else
    echo "install-deps: npm not found; bundled icons will be left out of the build" >&2
  fi
fi
# ---- end of npm packages ----------------------------------------------------------------------
