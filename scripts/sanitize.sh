#!/usr/bin/env bash
# Builds everything with sanitizers in a folder of its own, with the test
# hooks, runs the host's tests there, then the sanitized program end to end
# under Xvfb. Any finding of a sanitizer fails the run.
#   ./scripts/sanitize.sh           AddressSanitizer and UndefinedBehaviorSanitizer
#                                   (build-sanitize, or $VELLANES_SANITIZE_DIR): the
#                                   host's tests, the hostile bridge messages
#                                   (tests/e2e/hostile.test.mjs) and the update
#                                   install path
#   ./scripts/sanitize.sh thread    ThreadSanitizer (build-tsan, or $VELLANES_TSAN_DIR):
#                                   the host's tests and the update install path
# The update install path (tests/e2e/updates.test.mjs: checks, a refused and a
# signed package, the program ending with 0) runs $VELLANES_INSTALL_RUNS times
# (30 unless set; 0 skips it); the run fails if any of them fails, ends other
# than with 0 or leaves a sanitizer report. CMAKE_BUILD_PARALLEL_LEVEL bounds
# the build's jobs on a shared machine.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
mode="${1:-address}"
runs="${VELLANES_INSTALL_RUNS:-30}"
case "$mode" in
  address) build="${VELLANES_SANITIZE_DIR:-$root/build-sanitize}"; flags=(-DVELLANES_SANITIZE=ON) ;;
  thread) build="${VELLANES_TSAN_DIR:-$root/build-tsan}"; flags=(-DVELLANES_SANITIZE_THREAD=ON) ;;
  *) echo "usage: $0 [address|thread]" >&2; exit 2 ;;
esac

"$root/scripts/setup.sh" || exit 1

keys="$build/test-keys"
"$root/scripts/test-keys.sh" "$build" || exit 1
export VELLANES_TEST_UPDATER_SECRET_KEY="$keys/updater.key"

CMAKE_BUILD_TYPE=Debug VELLANES_BUILD_DIR="$build" "$root/scripts/build.sh" "${flags[@]}" \
  -DVELLANES_TEST_HOOKS=ON -DVELLANES_TEST_UPDATER_KEY="$keys/updater.pub" || exit 1

# Every report is written to a file of its own under $reports (one per
# process), so that the reports of the program started by an end-to-end test
# are counted too.
reports="$build/sanitizer-reports"
rm -rf "$reports"
mkdir -p "$reports"
count_reports() { find "$reports" -type f -size +0 | wc -l; }

# Leaks are looked for in the host's tests; the program under the display
# keeps what GTK and WebKit hold until the process ends, which is no leak.
# Fatal signals are left to the program's own crash handlers, whose tests
# crash on purpose (handle_segv=0).
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
tests_env=()
program_env=()
if [[ "$mode" == thread ]]; then
  # The suppressions name third-party libraries only (scripts/sanitize/tsan.supp).
  # The program's crash tests crash on purpose, so signals stay the program's.
  tsan="suppressions=$root/scripts/sanitize/tsan.supp:second_deadlock_stack=1:handle_segv=0:log_path=$reports/tsan"
  # The crash tests build the application in a forked child of a test that
  # already runs threads (a report server), which ThreadSanitizer refuses by
  # default; the child only crashes and writes its report.
  tests_env=(TSAN_OPTIONS="$tsan:halt_on_error=1:die_after_fork=0")
  program_env=(TSAN_OPTIONS="$tsan")
  title="ThreadSanitizer"
else
  tests_env=(ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1:handle_segv=0")
  program_env=(ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:log_path=$reports/asan")
  title="AddressSanitizer, UndefinedBehaviorSanitizer"
fi

status=0
echo "== host tests ($title)"
env "${tests_env[@]}" ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 900 || status=1
if [[ "$mode" == address ]]; then
  echo "== hostile bridge messages against the sanitized program"
  env "${program_env[@]}" VELLANES_BUILD_DIR="$build" "$root/tests/e2e/run.sh" hostile.test.mjs || status=1
fi

if ((runs > 0)); then
  echo "== the update install path, $runs times ($title)"
  failed=0
  for ((run = 1; run <= runs; run++)); do
    before=$(count_reports)
    log="$build/install-run-$run.log"
    if env "${program_env[@]}" VELLANES_BUILD_DIR="$build" "$root/tests/e2e/run.sh" updates.test.mjs >"$log" 2>&1; then
      outcome=passed
    else
      outcome=failed
      failed=$((failed + 1))
    fi
    found=$(($(count_reports) - before))
    ((found > 0)) && outcome="$outcome, $found sanitizer report(s)"
    echo "install run $run/$runs: $outcome ($log)"
  done
  found=$(count_reports)
  echo "install runs: $((runs - failed)) of $runs passed; sanitizer reports: $found"
  ((failed == 0)) || status=1
fi
if (($(count_reports) > 0)); then
  echo "== sanitizer reports (in $reports)"
  for file in "$reports"/*; do [[ -s "$file" ]] && { echo "-- $file"; head -60 "$file"; }; done
  status=1
fi
exit $status
