#!/usr/bin/env bash
# Start-up to the first screen painted: Vellanes with no document (its files
# dialog) against a bare WebKitGTK window loading one static page, in turns.
# A watcher on the display (bench/window_watch.c) reports when the window is
# mapped and the time of the last change of its pixels before a second
# without any: the first frame of what the window settles on showing. The
# bare window is mapped before its page has loaded, and on a loaded machine
# its page can come more than a second after its first, empty frame: its page
# painted is the later of that and its page's first frame callback after the
# load (which the bare window prints). Both from the moment the process is
# started. Prints the medians and ratios.
# Runs under a display and window manager of its own (Xvfb 1280x800 +
# openbox). VELLANES_BUILD_DIR (default build: the user build) chooses the
# program; RUNS (default 7) the starts of each.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(realpath -m "${VELLANES_BUILD_DIR:-$root/build}")"
runs="${RUNS:-7}"
cmake --build "$build" --target bench_bare_webview bench_window_watch >/dev/null
. "$root/bench/desktop.sh"
echo "goal: start-up to the files dialog painted <= 1.5x the bare window's first page painted"

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

measure() { # title command... ; prints "mapped painted" in ms from the start
  local title="$1"; shift
  local home; home="$(mktemp -d)"
  local out="$home/watch.txt"
  "$build/bench/bench_window_watch" "$title" 30000 1000 >"$out" &
  local watcher=$!
  until grep -q '^watching' "$out" 2>/dev/null; do sleep 0.01; done
  local start; start=$(date +%s%N)
  HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home" "$@" >"$home/out.txt" 2>/dev/null &
  local pid=$!
  wait "$watcher" || true
  if [[ "$title" == Bare ]]; then
    # Its page's own report of its first frame, which may come after what the watcher saw.
    for _ in $(seq 300); do grep -q '^painted' "$home/out.txt" && break; sleep 0.1; done
    grep -m1 '^painted' "$home/out.txt" >>"$out" || true
  fi
  kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true
  awk -v s="$start" '/^mapped/ {m=$2} /^painted/ && $2 > p {p=$2} END {printf "%.0f %.0f\n", m - s/1e6, p - s/1e6}' "$out"
  rm -rf "$home"
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

app_mapped=(); app_painted=(); bare_mapped=(); bare_painted=()
for _ in $(seq "$runs"); do
  read -r m p < <(measure Vellanes "$build/Vellanes")
  app_mapped+=("$m"); app_painted+=("$p")
  read -r m p < <(measure Bare "$build/bench/bench_bare_webview" show)
  bare_mapped+=("$m"); bare_painted+=("$p")
  sleep 0.5
done
am=$(printf '%s\n' "${app_mapped[@]}" | median); ap=$(printf '%s\n' "${app_painted[@]}" | median)
bm=$(printf '%s\n' "${bare_mapped[@]}" | median); bp=$(printf '%s\n' "${bare_painted[@]}" | median)
echo "median of $runs starts each, from the process start:"
echo "   Vellanes: window mapped ${am} ms, files dialog painted ${ap} ms (painted: ${app_painted[*]})"
echo "   bare WebKitGTK window: mapped ${bm} ms, page painted ${bp} ms (painted: ${bare_painted[*]})"
awk -v a="$ap" -v b="$bp" -v c="$am" -v d="$bm" 'BEGIN { r = a / b; printf "   ratio painted Vellanes/bare: %.2f (goal <= 1.5): %s; mapped: %.2f\n", r, (r <= 1.5 ? "met" : "NOT met"), c / d }'
