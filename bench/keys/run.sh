#!/usr/bin/env bash
# Key to frame in the real program: every editing and navigation key at
# 100, 1,000, 10,000 and 100,000 items, as a deep tree and with one column of
# a tenth of the items, against the floor key (one attribute changed in the
# same page) and the paint floor (the columns' background shifted one shade: a
# repaint of the columns that runs no script), beside a bare WebKitGTK window
# taking both; the DOM element count of each document. Runs under a display
# and window manager of its own (Xvfb 1280x800 + openbox); drives the built
# program (builds only the benchmark helpers it lacks).
#   bench/keys/run.sh
# VELLANES_BUILD_DIR (default build-test: WebDriver needs the test build)
# chooses the program; PRESSES (default 50) the presses per key; SIZES and
# SHAPES (deep,column) the documents; KEYS (ArrowDown,Tab,...) the keys besides
# the two floors; PAINT_FLOOR (a CSS selector, default .columns-container) what
# the paint floor repaints; DAMAGE=1 adds what each press repainted. The
# program chooses how the engine draws, as it does for users (it composites
# with a GPU, and draws without compositing on a machine with none);
# VELLANES_COMPOSITING=off draws without,
# as the tests do (each frame then repaints the bounding box of what changed).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/../drive.sh"
export VELLANES_COMPOSITING="${VELLANES_COMPOSITING:-on}"
drive "$here/keys.mjs" "goal: p95 key to frame <= the floor's p95 + 8 ms for every key, at every size and shape"
