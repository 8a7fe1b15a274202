#!/usr/bin/env bash
# Bulk work in the real program: New from Template "Stress Test" (23,430
# items), duplicate and paste of a 10,000-item folder, each against the goal
# of 0.5 s. Runs under a display and window manager of its own (Xvfb 1280x800
# + openbox); drives the built program, builds nothing.
#   bench/bulk/run.sh
# VELLANES_BUILD_DIR (default build-test: WebDriver needs the test build)
# chooses the program; RUNS (default 3) the duplicates and pastes (0: the
# template alone).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/../drive.sh"
drive "$here/bulk.mjs" "goals: the 23,430-item template in <= 0.5 s; paste or duplicate of 10,000 items <= 0.5 s"
