#!/usr/bin/env bash
# The column view of the real program with a 100,000-item document (one
# column of 10,000 items): document text to painted columns against the bare
# JSON.parse of the same text, key-press-to-next-frame latencies, scrolling
# frame rate and peak memory. Runs under a display and window manager of its
# own (Xvfb 1280x800 + openbox); drives the built program, it builds nothing.
#   bench/columns/run.sh
# VELLANES_BUILD_DIR (default build-test: WebDriver needs the test build)
# chooses the program; COLUMN (default 10000) the rows of the column; RUNS (default 5)
# the number of timed opens, PRESSES (default 200) the presses per key; PARTS
# (default open,keys,scroll) the parts measured.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/../drive.sh"
drive "$here/columns.mjs" "goals: document text to painted columns <= 5x JSON.parse of the text ; key press to next frame <= 16 ms at p95; scrolling the 10,000-item column at 60 frames per second"
