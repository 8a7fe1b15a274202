#!/usr/bin/env bash
# Bridge round trips; runs under a virtual display when none is set.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELLANES_BUILD_DIR:-$root/build-test}"
. "$root/bench/test-build.sh"
export VELLANES_BUILD_DIR="$build"
cmake --build "$build" --target VellanesFixture bench_bare_webview >/dev/null
if [[ -z "${DISPLAY:-}" ]]; then exec xvfb-run -a -s "-screen 0 1280x800x24" node "$root/bench/bridge.mjs"; fi
exec node "$root/bench/bridge.mjs"
