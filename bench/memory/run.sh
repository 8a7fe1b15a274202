#!/usr/bin/env bash
# Memory of the real program against a bare WebKitGTK window: at 100 items,
# the growth to 100,000 items against the file's, and the web process while
# 1,000 keys and 100 edit cycles are typed. Runs under a display and window
# manager of its own (Xvfb 1280x800 + openbox); builds the bare window.
#   bench/memory/run.sh
# VELLANES_BUILD_DIR (default build: the user build) chooses the program;
# PRESSES, CYCLES, LARGE and OPENINGS (default 1000, 100, 100000, 3) the work. A folder
# that is no build folder (a copy of Vellanes and bench/bench_bare_webview,
# to measure an earlier build beside this one) is used as it is.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
dir="$(realpath -m "${VELLANES_BUILD_DIR:-$here/../../build}")"
if [[ -f "$dir/CMakeCache.txt" ]]; then cmake --build "$dir" --target bench_bare_webview >/dev/null; fi
. "$here/../drive.sh"
drive "$here/memory.mjs" "goals: proportional memory <= 1.5x the bare window's at 100 items; growth to 100,000 items <= 3x the file's; no growth after 1,000 keys or 100 edit cycles" build
