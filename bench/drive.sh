# Sourced by the run.sh of the benchmarks that drive the program from a Node
# script: `drive SCRIPT GOAL [DEFAULT_BUILD]` starts the display (desktop.sh),
# prints the goal and runs the script against the chosen build:
# VELLANES_BUILD_DIR, else DEFAULT_BUILD (default build-test: WebDriver
# needs the test build, and with that default the build must be one).
drive() {
  local script="$1" goal="$2" default="${3:-build-test}"
  local root; root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
  build="$(realpath -m "${VELLANES_BUILD_DIR:-$root/$default}")"
  if [[ "$default" == build-test ]]; then . "$root/bench/test-build.sh"; fi
  . "$root/bench/desktop.sh"
  echo "$goal"
  cd "$root/tests/e2e"
  VELLANES_BUILD_DIR="$build" node "$script"
}
