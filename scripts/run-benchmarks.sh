#!/usr/bin/env bash
# Runs every benchmark built under bench/ and prints its figures, then the window latency script.
set -euo pipefail
build_dir=${1:-build}
status=0
for bench in "$build_dir"/bench/bench_*; do
  [ -x "$bench" ] || continue
  echo "== $(basename "$bench")"
  "$bench" --benchmark_min_time=0.2 || status=1
done
# Kivo's window beside xterm's; it skips itself, with a message, without Xvfb or xterm.
echo "== terminal latency"
bash "$(dirname "$0")/../bench/window/terminal_latency.sh" "$build_dir" || status=1
exit $status
