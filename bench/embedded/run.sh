#!/usr/bin/env bash
# Builds and runs the decompression benchmark of the embedded interface files.
#   bench/embedded/run.sh [path] [iterations]
# BUILD_DIR (default build-bench) and VELLANES_DIST_DIR (default webui/dist)
# choose the build folder and the folder that is embedded.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build-bench}
args=(-DCMAKE_BUILD_TYPE=Release)
if [[ -n ${VELLANES_DIST_DIR:-} ]]; then args+=(-DVELLANES_DIST_DIR="$VELLANES_DIST_DIR"); fi
cmake -S "$root" -B "$build" -G Ninja "${args[@]}" >/dev/null
ninja -C "$build" bench_embedded_decompress >/dev/null
"$build/config/embedded/bench_embedded_decompress" "$@"
