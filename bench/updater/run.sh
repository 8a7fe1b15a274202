#!/usr/bin/env bash
# Download-and-verify of an update package from the loopback update server
# against curl fetching the same package: MB/s each, their ratio, and the
# resident memory of the updater. Builds the program first.
#   bench/updater/run.sh [megabytes=50] [rounds=3]
# VELLANES_BUILD_DIR (default build) chooses the build folder.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${VELLANES_BUILD_DIR:-$root/build}"
for tool in curl python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "missing $tool (Debian: curl, python3)" >&2
    exit 1
  fi
done

if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S "$root" -B "$build" -G Ninja >/dev/null
fi
cmake --build "$build" --target updater_download_bench >/dev/null

echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "goal: updater download+verify >= 0.70x curl"
exec "$build/src/shell/updater/updater_download_bench" "${1:-50}" "${2:-3}"
