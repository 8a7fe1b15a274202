#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer in a
# folder of its own (build-sanitize, or $VELLANES_SANITIZE_DIR), with the test
# hooks, runs the host's tests there, then drives the sanitized program's page
# bridge with hostile messages (tests/e2e/hostile.test.mjs) under Xvfb. Any
# finding of either sanitizer fails the run.
#   ./scripts/sanitize.sh
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELLANES_SANITIZE_DIR:-$root/build-sanitize}"

"$root/scripts/setup.sh" || exit 1

keys="$build/test-keys"
"$root/scripts/test-keys.sh" "$build" || exit 1
export VELLANES_TEST_UPDATER_SECRET_KEY="$keys/updater.key"

CMAKE_BUILD_TYPE=Debug VELLANES_BUILD_DIR="$build" "$root/scripts/build.sh" -DVELLANES_SANITIZE=ON \
  -DVELLANES_TEST_HOOKS=ON -DVELLANES_TEST_UPDATER_KEY="$keys/updater.pub" || exit 1

# Leaks are looked for in the host's tests; the program under the display
# keeps what GTK and WebKit hold until the process ends, which is no leak.
# Fatal signals are left to the program's own crash handlers, whose tests
# crash on purpose (handle_segv=0).
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
status=0
echo "== host tests (AddressSanitizer, UndefinedBehaviorSanitizer)"
ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1:handle_segv=0" \
  ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 600 || status=1
echo "== hostile bridge messages against the sanitized program"
ASAN_OPTIONS="detect_leaks=0:abort_on_error=1" VELLANES_BUILD_DIR="$build" \
  "$root/tests/e2e/run.sh" hostile.test.mjs || status=1
exit $status
