#!/usr/bin/env bash
# The print dialog of the real program: Ctrl+P on a 200-task selection to the
# painted preview, for single images and for "2x4" pages at 203 dpi, against
# convertToImages of the same tickets alone in the same page, with the peak
# memory of the program's processes. Runs under a display and window manager
# of its own (Xvfb 1280x800 + openbox); drives the built program, builds nothing.
#   bench/print-dialog/run.sh
# VELLANES_BUILD_DIR (default build-test: WebDriver needs the test build)
# chooses the program; RUNS (default 5) the number of timed opens per mode
# (after one untimed first); TICKETS (default 200) the tasks; MODES
# (default mqtt,files) the printing modes.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/../drive.sh"
drive "$here/print-dialog.mjs" "goals: Ctrl+P to painted preview <= 1.5x convertToImages of the same tickets alone for single images, <= 3x for \"2x4\" pages; memory bounded for 1,000 tickets (TICKETS=1000)"
