#!/usr/bin/env bash
# The autosave of the real program at 1,000 and 100,000 items against a bare
# write + fsync + rename of the same bytes. Runs under a display and window
# manager of its own (Xvfb 1280x800 + openbox); builds the bare writer.
#   bench/autosave/run.sh
# VELLANES_BUILD_DIR (default build-test: WebDriver needs the test build)
# chooses the program; RUNS (default 5) the saves; SIZES the documents.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
cmake --build "$(realpath -m "${VELLANES_BUILD_DIR:-$here/../../build-test}")" --target bench_atomic_write >/dev/null
. "$here/../drive.sh"
drive "$here/autosave.mjs" "goal: the autosave of 100,000 items <= 2x the bare write + fsync + rename of the same bytes (after the 500 ms delay)"
