#!/usr/bin/env bash
# Every figure of the program's speed and memory, each against the reference
# measured in the same run, one table after the other:
#   keys       key to frame at 100 to 100,000 items, two shapes (keys/run.sh)
#   columns    opening 100,000 items against JSON.parse, scrolling a
#              10,000-row column, DOM rows (columns/run.sh)
#   memory     against a bare WebKitGTK window (memory/run.sh)
#   startup    to the files dialog painted, against a bare window (startup.sh)
#   autosave   against a bare write + fsync + rename (autosave/run.sh)
#   bulk       the "Stress Test" template, duplicate and paste of 10,000 items
#              (bulk/run.sh)
#   preview    the print dialog's preview against rendering alone
#              (print-dialog/run.sh)
#   download   an update's download and check against curl (updater/run.sh)
# The figures that need WebDriver run on the test build (build-test, made by
# scripts/test.sh); memory and start-up on the user build (build, made by
# scripts/run.sh or scripts/build.sh). USER_BUILD and TEST_BUILD choose other
# folders; name parts to run only those (bench/run.sh startup memory).
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
user_build="${USER_BUILD:-$root/build}"
test_build="${TEST_BUILD:-$root/build-test}"
parts=("$@")
[[ ${#parts[@]} -eq 0 ]] && parts=(keys columns memory startup autosave bulk preview download)
status=0
for part in "${parts[@]}"; do
  echo; echo "=== $part"
  case "$part" in
    keys) VELLANES_BUILD_DIR="$test_build" "$here/keys/run.sh" ;;
    columns) VELLANES_BUILD_DIR="$test_build" "$here/columns/run.sh" ;;
    memory) VELLANES_BUILD_DIR="$user_build" "$here/memory/run.sh" ;;
    startup) VELLANES_BUILD_DIR="$user_build" "$here/startup.sh" ;;
    autosave) VELLANES_BUILD_DIR="$test_build" "$here/autosave/run.sh" ;;
    bulk) VELLANES_BUILD_DIR="$test_build" "$here/bulk/run.sh" ;;
    preview) VELLANES_BUILD_DIR="$test_build" "$here/print-dialog/run.sh" ;;
    download) VELLANES_BUILD_DIR="$user_build" "$here/updater/run.sh" ;;
    *) echo "unknown part: $part" >&2; false ;;
  esac || status=1
done
exit $status
