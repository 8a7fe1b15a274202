# Sourced by the benchmark scripts that drive the real program: checks the
# tools and the built program, then starts a display and window manager of the
# benchmark's own (Xvfb 1280x800, or SCREEN=WxH, + openbox), ended when the
# script exits.
# Expects $build (the build folder); prints the machine and the program.
for tool in Xvfb openbox WebKitWebDriver node xdpyinfo; do
  if ! command -v "$tool" >/dev/null; then
    echo "missing $tool (Debian: xvfb, openbox, webkit2gtk-driver, nodejs, x11-utils)" >&2
    exit 1
  fi
done
if [[ ! -x "$build/Vellanes" ]]; then
  echo "no program at $build/Vellanes: build it first" >&2
  exit 1
fi

display_number=$((150 + RANDOM % 100))
while [[ -e "/tmp/.X11-unix/X${display_number}" ]]; do display_number=$((display_number + 1)); done
export DISPLAY=":${display_number}"
Xvfb "$DISPLAY" -screen 0 "${SCREEN:-1280x800}x24" -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
wm_pid=
trap 'kill $wm_pid $xvfb_pid 2>/dev/null || true' EXIT
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
xset r off 2>/dev/null || true
openbox >/dev/null 2>&1 &
wm_pid=$!
sleep 0.5

echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //')"
hooks="$(sed -n 's/^VELLANES_TEST_HOOKS:BOOL=//p' "$build/CMakeCache.txt" 2>/dev/null || true)"
case "$hooks" in
  ON) build_kind="test build (VELLANES_TEST_HOOKS=ON): driven through WebDriver" ;;
  OFF) build_kind="user build" ;;
  *) build_kind="build of unknown kind" ;;
esac
echo "program: $build/Vellanes ($(date -u -r "$build/Vellanes" '+%Y-%m-%d %H:%M UTC')), $build_kind"
