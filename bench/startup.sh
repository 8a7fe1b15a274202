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
# started. Prints the medians and ratios, and the median of the ratios taken
# within each turn (the starts of one turn follow each other, so a change of
# the machine's load between turns moves both sides of those ratios).
# Runs under a display and window manager of its own (Xvfb 1280x800 +
# openbox). VELLANES_BUILD_DIR (default build: the user build) chooses the
# program; RUNS (default 7) the starts of each; AGAINST, another build folder
# (the build before a change), is started in the same turns.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(realpath -m "${VELLANES_BUILD_DIR:-$root/build}")"
runs="${RUNS:-7}"
against="${AGAINST:+$(realpath -m "$AGAINST")}"
cmake --build "$build" --target bench_bare_webview bench_window_watch >/dev/null
if [[ -n "$against" && ! -x "$against/Vellanes" ]]; then
  echo "no program at $against/Vellanes" >&2
  exit 1
fi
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

# Each side's mapped and painted times, in turns; then the medians and ratios.
app_mapped=(); app_painted=(); bare_mapped=(); bare_painted=(); old_mapped=(); old_painted=()
for _ in $(seq "$runs"); do
  read -r m p < <(measure Vellanes "$build/Vellanes")
  app_mapped+=("$m"); app_painted+=("$p")
  read -r m p < <(measure Bare "$build/bench/bench_bare_webview" show)
  bare_mapped+=("$m"); bare_painted+=("$p")
  if [[ -n "$against" ]]; then
    read -r m p < <(measure Vellanes "$against/Vellanes")
    old_mapped+=("$m"); old_painted+=("$p")
  fi
  sleep 0.5
done
list() { printf '%s\n' "$@"; }
ratios() { # numerators... -- denominators...: the ratio within each turn, one a line
  local -a top=() bottom=(); local side=top
  for v in "$@"; do if [[ "$v" == -- ]]; then side=bottom; elif [[ $side == top ]]; then top+=("$v"); else bottom+=("$v"); fi; done
  for i in "${!top[@]}"; do awk -v a="${top[$i]}" -v b="${bottom[$i]}" 'BEGIN { printf "%.3f\n", a / b }'; done
}
am=$(list "${app_mapped[@]}" | median); ap=$(list "${app_painted[@]}" | median)
bm=$(list "${bare_mapped[@]}" | median); bp=$(list "${bare_painted[@]}" | median)
rp=$(ratios "${app_painted[@]}" -- "${bare_painted[@]}" | median)
echo "median of $runs starts each, from the process start:"
echo "   Vellanes: window mapped ${am} ms, files dialog painted ${ap} ms (painted: ${app_painted[*]})"
echo "   bare WebKitGTK window: mapped ${bm} ms, page painted ${bp} ms (painted: ${bare_painted[*]})"
awk -v a="$ap" -v b="$bp" -v c="$am" -v d="$bm" -v t="$rp" 'BEGIN { r = a / b; printf "   ratio painted Vellanes/bare: %.2f (goal <= 1.5): %s; mapped: %.2f; median of the ratios within a turn: %.2f\n", r, (r <= 1.5 ? "met" : "NOT met"), c / d, t }'
if [[ -n "$against" ]]; then
  om=$(list "${old_mapped[@]}" | median); op=$(list "${old_painted[@]}" | median)
  ro=$(ratios "${old_painted[@]}" -- "${bare_painted[@]}" | median)
  echo "   against $against/Vellanes: window mapped ${om} ms, files dialog painted ${op} ms (painted: ${old_painted[*]})"
  awk -v a="$op" -v b="$bp" -v t="$ro" -v n="$ap" 'BEGIN { printf "   its ratio painted/bare: %.2f; median of the ratios within a turn: %.2f; this build against it: %.2f\n", a / b, t, n / a }'
fi
