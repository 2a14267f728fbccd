#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test through CTest.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/node-tools.sh"
"$root/scripts/build.sh" asan
cd "$root/build/asan"
ctest --output-on-failure -j "${KORVATA_JOBS:-$(nproc)}" "$@"
