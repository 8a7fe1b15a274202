#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the
# interface's unit tests, the host's tests (with their real peers) and the
# end-to-end tests of the real program under Xvfb.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELLANES_BUILD_DIR:-$root/build}"
export VELLANES_BUILD_DIR="$build"

"$root/scripts/setup.sh" || exit 1
"$root/scripts/build.sh" || exit 1

status=0
echo "== interface tests"
(cd "$root/webui" && npx vitest run) || status=1
echo "== host tests"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 300 || status=1
echo "== end-to-end tests"
"$root/tests/e2e/run.sh" || status=1
exit $status
