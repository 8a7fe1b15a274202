#!/usr/bin/env bash
# An update's download path (fetch, signature check, package written out)
# against curl fetching the same package from one loopback HTTPS server:
# MB/s each and their ratios, rounds interleaved. Builds the benchmark first.
#   bench/updater/run.sh [megabytes=200] [rounds=5]
# VELLANES_BUILD_DIR (default build) chooses the build folder.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${VELLANES_BUILD_DIR:-$root/build}"
for tool in curl openssl; do
  if ! command -v "$tool" >/dev/null; then
    echo "missing $tool (Debian: curl, openssl)" >&2
    exit 1
  fi
done

if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S "$root" -B "$build" -G Ninja >/dev/null
fi
cmake --build "$build" --target updater_download_bench >/dev/null

echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "goal: the updater >= 0.9x curl"
exec "$build/bench/updater/updater_download_bench" "${1:-200}" "${2:-5}"
