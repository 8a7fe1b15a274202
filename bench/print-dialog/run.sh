#!/usr/bin/env bash
# The print dialog of the real program: Ctrl+P on a 200-task selection to the
# painted preview, for single images and for "2x4" pages at 203 dpi, against
# convertToImages of the same tickets alone in the same page, with the peak
# memory of the program's processes. Runs under a display and window manager
# of its own (Xvfb 1280x800 + openbox); drives the built program, builds nothing.
#   bench/print-dialog/run.sh
# VELLANES_BUILD_DIR (default build) chooses the program; RUNS (default 5)
# the number of timed opens per mode (after one untimed first).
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
echo "goal: Ctrl+P to painted preview <= 1.5x convertToImages of the same tickets alone"
cd "$root/tests/e2e"
VELLANES_BUILD_DIR="$build" node "$here/print-dialog.mjs"
