#!/usr/bin/env bash
# What the frames cost outside the page, with and without the engine's
# compositing (stalls.mjs): the display server's, the window process's and
# the web processes' processor time and the page's stalls, at rest, with one
# tiny element animating, and over a run of Space presses. Runs under a
# display and window manager of its own; drives the built test program,
# builds nothing.
#   bench/keys/stalls.sh
# MODES (on,off) and PRESSES (30) choose what is measured.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/../drive.sh"
drive "$here/stalls.mjs" "what a frame costs the display server and the window process, per drawing mode"
