#!/usr/bin/env bash
# Makes the minisign key pair a test build verifies update packages with,
# once, in <build folder>/test-keys (never in the tree):
#   scripts/test-keys.sh <build folder>
set -euo pipefail
keys="$1/test-keys"
if [[ ! -s "$keys/updater.key" || ! -s "$keys/updater.pub" ]]; then
  mkdir -p "$keys" && chmod 700 "$keys"
  rm -f "$keys/updater.key" "$keys/updater.pub"
  minisign -G -W -p "$keys/updater.pub" -s "$keys/updater.key" >/dev/null
fi
