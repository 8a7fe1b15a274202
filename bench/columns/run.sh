#!/usr/bin/env bash
# The column view of the real program with a 100,000-item document (one
# column of 5,000 items): document text to painted columns against the bare
# JSON.parse of the same text, key-press-to-next-frame latencies, scrolling
# frame rate and peak memory. Runs under a display and window manager of its
# own (Xvfb 1280x800 + openbox); drives the built program, it builds nothing.
#   bench/columns/run.sh
# VELLANES_BUILD_DIR (default build) chooses the program; RUNS (default 5)
# the number of timed opens, PRESSES (default 200) the presses per key.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${VELLANES_BUILD_DIR:-$root/build}"
for tool in Xvfb openbox WebKitWebDriver node xdpyinfo; do
  if ! command -v "$tool" >/dev/null; then
    echo "missing $tool (Debian: xvfb, openbox, webkit2gtk-driver, nodejs, x11-utils)" >&2
    exit 1
  fi
done
if [[ ! -x "$build/Vellanes" ]]; then
  echo "no program at $build/Vellanes: build it first" >&2
  exit 1
fi

display_number=$((150 + RANDOM % 100))
while [[ -e "/tmp/.X11-unix/X${display_number}" ]]; do display_number=$((display_number + 1)); done
export DISPLAY=":${display_number}"
Xvfb "$DISPLAY" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
wm_pid=
trap 'kill $wm_pid $xvfb_pid 2>/dev/null || true' EXIT
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 &
wm_pid=$!
sleep 0.5

echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //')"
echo "program: $build/Vellanes ($(date -u -r "$build/Vellanes" '+%Y-%m-%d %H:%M UTC'))"
echo "goals: document text to painted columns <= 3x JSON.parse of the text; key press to next frame <= 16 ms at p95; scrolling the 5,000-item column at 60 frames per second"
cd "$root/tests/e2e"
VELLANES_BUILD_DIR="$build" node "$here/columns.mjs"
