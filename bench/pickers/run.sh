#!/usr/bin/env bash
# The pickers' filters per keystroke over 100,000 active items (move picker and
# search dialog; queries matching nothing, everything and some fifty items,
# typed one character at a time; goal: one 16 ms frame per keystroke), and the
# trash dialog's open time with a 5,000-item trashed subtree.
#
# Step 1 runs the interface's own code in Node (webui/bench/pickers/): the
# filters alone, and the trash dialog built and rendered into jsdom.
# Step 2 drives the real program (its web view's JavaScript engine, React's
# render, layout and paint) with real keys; it needs the built program
# ($VELLANES_BUILD_DIR, default build-test/: a test build, the only one that can
# be driven) and WebKitWebDriver, and is skipped
# with APP=0. A display of its own (Xvfb + openbox) is started when none is set.
#
#   bench/pickers/run.sh                      (about 5 minutes)
#   TYPINGS=10 APP_TYPINGS=3 TRASH_RUNS=3 bench/pickers/run.sh   (shorter)
#
# Exit status 1 when a goal is missed.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${VELLANES_BUILD_DIR:-$root/build-test}"
work="$(mktemp -d /tmp/vellanes-bench-pickers.XXXXXX)"
status=0

cleanup() {
  [[ -n "${wm:-}" ]] && kill "$wm" 2>/dev/null
  [[ -n "${xvfb:-}" ]] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

echo "machine: $(nproc) cores ($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')), load average $(cut -d' ' -f1-3 /proc/loadavg), $(free -g | awk '/^Mem:/ {print $2 " GB memory"}')"
echo "goal: every keystroke (max) within one 16 ms frame; the trash dialog's open time is printed, no goal was set for it"

echo
echo "== Step 1: the interface's code in Node"
(cd "$root/webui" && DOCUMENTS_DIR="$work" TYPINGS="${TYPINGS:-30}" TRASH_RUNS="${TRASH_RUNS:-7}" node bench/pickers/run.mjs) || status=1

if [[ "${APP:-1}" == 0 ]]; then
  echo; echo "Step 2 skipped (APP=0)"
  exit "$status"
fi
if [[ ! -x "$build/Vellanes" ]] || ! command -v WebKitWebDriver >/dev/null; then
  echo; echo "Step 2 skipped: no $build/Vellanes or no WebKitWebDriver"
  exit "$status"
fi
. "$root/bench/test-build.sh"

if [[ -z "${DISPLAY:-}" ]]; then
  n=$((150 + RANDOM % 50))
  while [[ -e "/tmp/.X11-unix/X$n" ]]; do n=$((n + 1)); done
  export DISPLAY=":$n"
  Xvfb "$DISPLAY" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  openbox >/dev/null 2>&1 &
  wm=$!
  sleep 0.5
fi

echo
echo "== Step 2: the real program; load average now $(cut -d' ' -f1-3 /proc/loadavg)"
(cd "$root/tests/e2e" && VELLANES_BUILD_DIR="$build" TYPINGS="${APP_TYPINGS:-5}" TRASH_RUNS="${TRASH_RUNS:-7}" \
  node ../../bench/pickers/in-app.mjs "$work") || status=1
echo
if [[ "$status" == 0 ]]; then echo "result: every keystroke goal met"; else echo "result: keystroke goal missed (lines marked GOAL MISSED)"; fi
exit "$status"
