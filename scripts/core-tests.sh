#!/usr/bin/env bash
# Builds only the terminal core and its own test binaries, then runs those tests: the core must
# build and pass without anything of the interface or the rest of app/.
set -euo pipefail
build_dir=${1:-build}
jobs=${2:-$(nproc)}
targets=$(ninja -C "$build_dir" -t targets all | sed -n 's/^\(kivo_terminal_core[a-z_]*\): .*/\1/p' | sort -u)
# shellcheck disable=SC2086
cmake --build "$build_dir" -j "$jobs" --target $targets
ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" -L '^kivo_terminal_core$'
