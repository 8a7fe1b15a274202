#!/usr/bin/env bash
# Builds the host with the interface compiled in; the CMake build builds the
# interface first (npm run build in webui/) when its sources changed.
# Extra arguments go to CMake. The application is built without the test
# hooks; scripts/test.sh builds its own folder with them. VELLANES_BUILD_TARGET
# builds one target (the program: Vellanes) instead of everything.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELLANES_BUILD_DIR:-$root/build}"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${CMAKE_BUILD_TYPE:-RelWithDebInfo}" \
  -DVELLANES_TEST_HOOKS=OFF "$@" >/dev/null
cmake --build "$build" ${VELLANES_BUILD_TARGET:+--target "$VELLANES_BUILD_TARGET"}
