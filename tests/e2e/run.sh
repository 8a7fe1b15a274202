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

# Every process started from here on carries this mark, so that whatever a
# file left running (a program it started before it failed or was stopped)
# is ended before the next file looks at the display.
export VELLANES_E2E_RUN="$$-$RANDOM"
end_leftovers() {
  local signal pid
  for signal in TERM KILL; do
    for pid in $(grep -lz "^VELLANES_E2E_RUN=${VELLANES_E2E_RUN}\$" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3); do
      [[ "$pid" == "$$" ]] || kill "-$signal" "$pid" 2>/dev/null
    done
    sleep 0.5
  done
}

# One file at a time. The time limit is a safety net against a hung file, not
# a measure: on a loaded machine a file of many program starts takes minutes.
status=0
for file in "${files[@]}"; do
  node --test --test-timeout=900000 "$file" || status=1
  end_leftovers
done
exit "$status"
