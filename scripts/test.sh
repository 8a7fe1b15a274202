#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the
# interface's unit tests, the host's tests (with their real peers) and the
# end-to-end tests of the real program under Xvfb.
#
# The tests run on a build of their own (build-test, or $VELLANES_BUILD_DIR)
# made with the test hooks: the program there reads VELLANES_TEST_UPDATE_HOST
# and VELLANES_TEST_UPDATE_CA_FILE and verifies update packages with a key
# pair this script generates once under the build folder (never in the tree).
#
# The program users get is built as well (build/, or $VELLANES_USER_BUILD_DIR,
# without the test hooks, the folder ./scripts/run.sh uses), and a test checks
# that it carries none of the test switches.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELLANES_BUILD_DIR:-$root/build-test}"
export VELLANES_BUILD_DIR="$build"

"$root/scripts/setup.sh" || exit 1

keys="$build/test-keys"
"$root/scripts/test-keys.sh" "$build" || exit 1
export VELLANES_TEST_UPDATER_SECRET_KEY="$keys/updater.key"

"$root/scripts/build.sh" -DVELLANES_TEST_HOOKS=ON -DVELLANES_TEST_UPDATER_KEY="$keys/updater.pub" || exit 1
user_build="${VELLANES_USER_BUILD_DIR:-$root/build}"
export VELLANES_USER_BUILD_DIR="$user_build"
VELLANES_BUILD_DIR="$user_build" VELLANES_BUILD_TARGET=Vellanes "$root/scripts/build.sh" || exit 1

status=0
echo "== interface tests"
(cd "$root/webui" && npx vitest run) || status=1
echo "== host tests"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 300 || status=1
echo "== end-to-end tests"
"$root/tests/e2e/run.sh" || status=1
exit $status
