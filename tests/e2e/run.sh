#!/usr/bin/env bash
# Runs the end-to-end tests under a virtual display of their own, with a
# window manager so that maximizing and focus behave as on a desktop.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"

display_number=$((90 + RANDOM % 100))
while [[ -e "/tmp/.X11-unix/X${display_number}" ]]; do display_number=$((display_number + 1)); done
export DISPLAY=":${display_number}"
Xvfb "$DISPLAY" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill $wm_pid $xvfb_pid 2>/dev/null' EXIT
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 &
wm_pid=$!
sleep 0.5

cd "$here"
# Every test file, or those named: tests/e2e/run.sh hostile.test.mjs
if (($#)); then files=("$@"); else files=(./*.test.mjs); fi
node --test --test-concurrency=1 --test-timeout=180000 "${files[@]}"
