#!/usr/bin/env bash
# Start-up to visible window: Vellanes against a bare WebKitGTK window that
# loads one small page. Prints the median of each and their ratio.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELLANES_BUILD_DIR:-$root/build}"
runs="${RUNS:-7}"
cmake --build "$build" --target Vellanes bench_bare_webview >/dev/null

if [[ -z "${DISPLAY:-}" ]]; then
  export DISPLAY=":$((150 + RANDOM % 50))"
  Xvfb "$DISPLAY" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  trap 'kill $xvfb 2>/dev/null' EXIT
  sleep 1
fi

measure() { # title command...
  local title="$1"; shift
  local home; home="$(mktemp -d)"
  local start end
  start=$(date +%s%N)
  HOME="$home" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home" "$@" >/dev/null 2>&1 &
  local pid=$!
  xdotool search --sync --onlyvisible --name "^${title}\$" >/dev/null
  end=$(date +%s%N)
  kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true
  rm -rf "$home"
  echo $(( (end - start) / 1000000 ))
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

app=(); bare=()
for _ in $(seq "$runs"); do
  app+=("$(measure Vellanes "$build/Vellanes")")
  bare+=("$(measure Bare "$build/bench/bench_bare_webview" show)")
done
a=$(printf '%s\n' "${app[@]}" | median)
b=$(printf '%s\n' "${bare[@]}" | median)
echo "start-up to visible window, median of $runs: Vellanes ${a} ms, bare WebKitGTK ${b} ms"
awk -v a="$a" -v b="$b" 'BEGIN { printf "ratio Vellanes/bare: %.2f (goal <= 1.5)\n", a / b }'
