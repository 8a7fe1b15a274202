#!/usr/bin/env bash
# Where a key's time goes in the page (phases.mjs): the key's task, the frame
# callbacks and the frame's rendering, with the layout reads and DOM
# mutations of each key. Runs under a display and window manager of its own;
# drives the built test program, builds nothing.
#   bench/keys/phases.sh
# SIZES, SHAPES, PRESSES and KEYS choose what is measured (see phases.mjs).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/../drive.sh"
drive "$here/phases.mjs" "per key: where the time from the keydown to the end of its first frame goes"
