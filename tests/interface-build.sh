#!/usr/bin/env bash
# The CMake build builds the interface before it embeds it:
#   interface-build.sh <cmake> <source folder> <build folder> <stamp or "">
# 1. the build step stops with a clear message when the interface's packages
#    are not installed, 2. it runs `npm run build` in the interface folder,
# 3. the embedded files of the program depend on that step.
set -euo pipefail
cmake="$1" source="$2" build="$3" stamp="$4"
script="$source/cmake/build-interface.cmake"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/webui"
printf '#!/bin/sh\n[ "$1 $2" = "run build" ] && mkdir -p dist && echo built > dist/index.html\n' > "$work/npm"
chmod +x "$work/npm"

if out="$("$cmake" -DWEBUI="$work/webui" -DNPM="$work/npm" -P "$script" 2>&1)"; then
  echo "FAIL: the build went on without the interface's packages"; exit 1
fi
grep -q "node_modules is missing): run \`npm ci\` in" <<<"$(tr -s '\n ' '  ' <<<"$out")" ||
  { echo "FAIL: no clear message: $out"; exit 1; }

mkdir -p "$work/webui/node_modules" && touch "$work/webui/node_modules/.package-lock.json"
"$cmake" -DWEBUI="$work/webui" -DNPM="$work/npm" -P "$script"
[[ "$(cat "$work/webui/dist/index.html")" == built ]] || { echo "FAIL: npm run build did not run"; exit 1; }

if [[ -n "$stamp" ]]; then
  table="$build/config/embedded/vellanes_assets_table.cpp"
  ninja -C "$build" -t query "$table" | grep -qF "$(basename "$stamp")" ||
    { echo "FAIL: the embedded files do not wait for the interface build"; exit 1; }
fi
echo "ok: the interface is built by the CMake build"
