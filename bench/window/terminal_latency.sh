#!/usr/bin/env bash
# Kivo beside xterm in the same run, each on a private Xvfb with Mesa's software OpenGL, as a user
# meets them: launch to the first drawn prompt, a keystroke to the changed frame (median and p99),
# and `cat` of a generated file of coloured UTF-8 text while the view follows the output (MB/s,
# Return to the next drawn prompt). Prints each figure for both, the ratio and the target: start
# at most 2x xterm's, keystroke at most xterm's plus one frame (16.7 ms), cat at least 2x xterm's.
#
#   bench/window/terminal_latency.sh [BUILD_DIR [KIVO_EXECUTABLE]]
#
# BUILD_DIR (default build) holds bench/terminal_probe, which does the measuring; the executable
# defaults to BUILD_DIR/app/kivo. CAT_MB (100), KEYS (200), STARTS (5), PROMPT_DEADLINE (seconds
# from launch to the prompt, 30) and CAT_DEADLINE (seconds, 300) change the run. Needs Xvfb, xterm
# and the Hack font (scripts/install-deps.sh installs them; without Xvfb or xterm the script says
# so and exits 0). `make bench` runs it after the Google Benchmarks. When Kivo draws no prompt in time its column says so; the xterm column still counts.
# xterm draws with Kivo's default face and size (Hack, 13) in about its default window (1280x800):
# the same glyphs and area to render on both sides.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build_dir=${1:-build}
kivo=${2:-$build_dir/app/kivo}
probe=$build_dir/bench/terminal_probe
cat_mb=${CAT_MB:-100}
keys=${KEYS:-200}
starts=${STARTS:-5}
prompt_deadline=${PROMPT_DEADLINE:-30}
cat_deadline=${CAT_DEADLINE:-300}

for tool in Xvfb xterm python3; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "terminal latency: skipped, $tool is missing (scripts/install-deps.sh installs it)"
    exit 0
  fi
done
if [ ! -x "$probe" ]; then
  echo "terminal latency: skipped, $probe is not built (cmake --build $build_dir --target terminal_probe)"
  exit 0
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/terminal-latency.XXXXXX")
trap 'rm -rf "$work"' EXIT
echo "terminal latency: writing ${cat_mb} MB of coloured text"
python3 "$here/make_cat_text.py" "$work/cat.txt" "$cat_mb"

# figure NAME KEY: the probe's value, or nothing.
figure() { awk -v k="$2" '$1 == k { print $2 }' "$work/$1.out"; }

# run NAME PROGRAM ARGS...: the probe's figures into $work/NAME.out, its notes shown after it.
run() {
  local name=$1
  shift
  echo "terminal latency: measuring $name"
  # Each terminal gets a session bus, as on a desktop: without one, a program that asks for the
  # bus waits for D-Bus to start one.
  local bus=()
  if command -v dbus-run-session >/dev/null 2>&1; then bus=(dbus-run-session --); fi
  "${bus[@]}" "$probe" --home "$work/$name" --starts "$starts" --keys "$keys" --cat "$work/cat.txt" \
    --deadline "$prompt_deadline" --cat-deadline "$cat_deadline" -- "$@" >"$work/$name.out" 2>"$work/$name.notes" || true
  # Xvfb's complaints about the display numbers already taken say nothing about the terminal.
  grep -v '^_XSERVTrans' "$work/$name.notes" | sed "s/^/  $name: /" || true
  # The folder goes when the script ends: what the program said is shown while it can be.
  if [ "$(figure "$name" start_ms)" = none ]; then
    echo "  $name: the last lines of its output:"
    tail -n 15 "$work/$name/terminal.log" | sed "s/^/    /"
  fi
}

run xterm xterm -ls -fa Hack -fs 13 -geometry 116x36 -xrm 'XTerm*cursorBlink: false'

# Kivo in its own configuration folders: the shell's prompt rather than the built-in one, so the
# probe can see it, and a steady cursor, so that a changed frame is the keystroke's.
kivo_home=$work/kivo
mkdir -p "$kivo_home/config/kivo/Kivo" "$kivo_home/run"
chmod 700 "$kivo_home/run"
cat >"$kivo_home/config/kivo/Kivo/user_preferences.json" <<'EOF'
{"HonorPS1": "true", "CursorBlink": "\"Disabled\""}
EOF
if [ -x "$kivo" ]; then
  (
    export XDG_CONFIG_HOME=$kivo_home/config XDG_DATA_HOME=$kivo_home/data XDG_STATE_HOME=$kivo_home/state
    export XDG_CACHE_HOME=$kivo_home/cache XDG_RUNTIME_DIR=$kivo_home/run
    # No fixed-port server beside it, nothing opened on the desktop; SDL on X11.
    export KIVO_INTEGRATION=1 SDL_VIDEODRIVER=x11
    run kivo "$kivo"
  )
else
  echo "  kivo: $kivo is not an executable"
  : >"$work/kivo.out"
fi

# cell NAME KEY: the figure as the table shows it, saying why when there is none.
cell() {
  local value start
  value=$(figure "$1" "$2")
  start=$(figure "$1" start_ms)
  if [ -n "$value" ] && [ "$value" != none ]; then echo "$value"
  elif [ "$start" = none ]; then echo "no prompt drawn"
  elif [ -z "$start" ]; then echo "not measured"
  else echo none
  fi
}

show() {
  local label=$1 key=$2 target=$3
  local x k
  x=$(cell xterm "$key")
  k=$(cell kivo "$key")
  awk -v label="$label" -v x="$x" -v k="$k" -v target="$target" 'BEGIN {
    numeric = (x ~ /^[0-9.]+$/ && k ~ /^[0-9.]+$/)
    ratio = numeric && x > 0 ? sprintf("%.2fx", k / x) : "-"
    verdict = "-"
    if (numeric) {
      if (target == "start") { goal = sprintf("<= %.1f", 2 * x); met = k <= 2 * x }
      else if (target == "key") { goal = sprintf("<= %.2f", x + 16.7); met = k <= x + 16.7 }
      else { goal = sprintf(">= %.2f", 2 * x); met = k >= 2 * x }
      verdict = goal (met ? " met" : " missed")
    }
    printf "%-24s %16s %16s %9s   %s\n", label, x, k, ratio, verdict
  }'
}

echo
echo "Terminal latency, private Xvfb with Mesa software OpenGL: $starts starts, $keys keys, ${cat_mb} MB cat"
printf "%-24s %16s %16s %9s   %s\n" "" xterm kivo ratio target
show "start to prompt (ms)" start_ms start
show "keystroke median (ms)" key_median_ms key
show "keystroke p99 (ms)" key_p99_ms key
show "cat (MB/s)" cat_mb_s cat
