#!/usr/bin/env bash
# The script part of a key's task, timed finely: keydown events dispatched in
# the real program's page, many times over, and the mean of each part
# (task.mjs). Runs under a display and window manager of its own; drives the
# built test program, builds nothing.
#   bench/keys/task.sh
# SIZES, SHAPES, PRESSES, KEYS and AGAINST (see task.mjs).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/../drive.sh"
drive "$here/task.mjs" "per key: the script work of its task (listeners, page update, forced layout)"
