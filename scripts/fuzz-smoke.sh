#!/usr/bin/env bash
# Builds every fuzz target with clang 19 under ASan/UBSan and runs each one for a few seconds.
set -euo pipefail
build_dir=${1:-build-fuzz}
jobs=${2:-${JOBS:-$(nproc)}}
seconds=${FUZZ_SECONDS:-5}
cc=$(command -v clang-19)
cxx=$(command -v clang++-19)
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
  -DKIVO_FUZZ=ON -DKIVO_SANITIZE=address,undefined >/dev/null
targets=$(find "$(dirname "$0")/../fuzz" -maxdepth 1 -name '*.cpp' -printf 'fuzz_%f\n' | sed 's/\.cpp$//')
[ -n "$targets" ] || exit 0
cmake --build "$build_dir" -j "$jobs" --target $targets
dictionaries="$(dirname "$0")/../fuzz/dictionaries"
# The dictionary of the input a target reads, if it has one.
dictionary_for() {
  case $1 in
    fuzz_processor) echo "$dictionaries/escape_sequences.dict" ;;
    fuzz_records_json | fuzz_dcs_hooks | fuzz_colour_and_selection | fuzz_channel_versions_document | fuzz_shared_session_protocol | \
      fuzz_preferences_file) echo "$dictionaries/json.dict" ;;
  esac
}
for target in $targets; do
  echo "== $target (${seconds}s)"
  corpus=$(mktemp -d)
  dictionary=$(dictionary_for "$target")
  "$build_dir/fuzz/$target" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=1 \
    ${dictionary:+-dict="$dictionary"} "$corpus"
  rm -rf "$corpus"
done
