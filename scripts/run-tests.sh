#!/usr/bin/env bash
# Runs every test with ctest; tests that need a display get one from Xvfb.
set -euo pipefail
build_dir=${1:-build}
jobs=${2:-$(nproc)}
# Sanitizer builds: leaks inside system libraries' own caches are not ours to report.
export LSAN_OPTIONS="suppressions=$(cd "$(dirname "$0")" && pwd)/lsan-suppressions.txt${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
ctest_args=(--test-dir "$build_dir" --output-on-failure -j "$jobs" --timeout 300)
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" ctest "${ctest_args[@]}"
fi
exec ctest "${ctest_args[@]}"
