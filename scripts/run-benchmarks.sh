#!/usr/bin/env bash
# Runs every benchmark built under bench/ and prints its figures.
set -euo pipefail
build_dir=${1:-build}
status=0
for bench in "$build_dir"/bench/bench_*; do
  [ -x "$bench" ] || continue
  echo "== $(basename "$bench")"
  "$bench" --benchmark_min_time=0.2 || status=1
done
exit $status
