#!/usr/bin/env bash
# Native print outputs against the system tools, on private peers started for
# the run (a mosquitto broker and a cupsd on loopback ports):
#   - send_mqtt_messages_batch at QoS 1, delayMs 0, against mosquitto_pub
#     (one process, one connection, -l reading all messages from a file);
#   - commands::printing::print of a raw job against `lp -o raw` of the file.
# Prints min/median/max over the rounds. Builds what it needs first.
#   bench/print_outputs/run.sh [mqtt|print|all]
# VELLANES_BUILD_DIR (default build), ROUNDS (5), MESSAGES (200),
# MESSAGE_BYTES (100000) and JOB_BYTES (1000000) change the defaults.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${VELLANES_BUILD_DIR:-$root/build}"
which="${1:-all}"
rounds="${ROUNDS:-5}"

case "$which" in
  mqtt) targets=(bench_mqtt_publish); tools=(mosquitto mosquitto_pub) ;;
  print) targets=(bench_print_raw); tools=(cupsd lp) ;;
  all) targets=(bench_mqtt_publish bench_print_raw); tools=(mosquitto mosquitto_pub cupsd lp) ;;
  *) echo "usage: $0 [mqtt|print|all]" >&2; exit 2 ;;
esac
for tool in "${tools[@]}"; do
  if ! PATH="$PATH:/usr/sbin" command -v "$tool" >/dev/null; then
    echo "missing $tool (Debian: mosquitto, mosquitto-clients, cups-daemon, cups-client)" >&2
    exit 1
  fi
done
export PATH="$PATH:/usr/sbin"

if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S "$root" -B "$build" -G Ninja >/dev/null
fi
cmake --build "$build" --target "${targets[@]}" >/dev/null

echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
if [[ "$which" != print ]]; then
  echo
  echo "== MQTT publishing"
  "$build/bench/print_outputs/bench_mqtt_publish" "${MESSAGES:-200}" "${MESSAGE_BYTES:-100000}" "$rounds"
fi
if [[ "$which" != mqtt ]]; then
  echo
  echo "== Raw print job"
  "$build/bench/print_outputs/bench_print_raw" "${JOB_BYTES:-1000000}" "$rounds"
fi
