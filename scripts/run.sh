#!/usr/bin/env bash
# Installs what is missing, builds and starts Vellanes. Without a display it
# starts the application under a virtual one and says so.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
exe="${VELLANES_BUILD_DIR:-$root/build}/Vellanes"
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "run: no display found; starting Vellanes under a virtual display (Xvfb)"
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$exe" "$@"
fi
exec "$exe" "$@"
