#!/usr/bin/env bash
# Opening a large document in the real program: about 200 MB, 150,000 items
# (150 folders of 1,000 tasks, so that the rows drawn stay few and the figure
# is the opening itself). For each program: seconds from the hand-over to the
# columns shown, the peak memory of all its processes, and that peak against
# the file size. Runs under a display and window manager of its own; drives
# built programs, it builds nothing.
#   bench/document-open/run.sh
# VELLANES_BUILD_DIR (default build) chooses the program; BASE_BUILD_DIR, when
# set, a second program measured in the same run for comparison. RUNS
# (default 3) opens per program.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${VELLANES_BUILD_DIR:-$root/build}"
. "$root/bench/desktop.sh"
cd "$root/tests/e2e"
node "$here/open.mjs" "$build" ${BASE_BUILD_DIR:+"$BASE_BUILD_DIR"}
