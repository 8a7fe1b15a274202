#!/usr/bin/env bash
# Document saves: atomic_write from the page against a bare write + fsync +
# rename in C++. Builds what it needs; runs under a virtual display when none
# is set. RUNS, SMALL_SAVES, DOC_BYTES and BENCH_DIR change the defaults.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${VELLANES_BUILD_DIR:-$root/build-test}"
. "$root/bench/test-build.sh"
export VELLANES_BUILD_DIR="$build"
cmake --build "$VELLANES_BUILD_DIR" --target VellanesFixture bench_atomic_write >/dev/null
if [[ -z "${DISPLAY:-}" ]]; then
  exec xvfb-run -a -s "-screen 0 1280x800x24" node "$root/bench/atomic_write/atomic_write.mjs"
fi
exec node "$root/bench/atomic_write/atomic_write.mjs"
