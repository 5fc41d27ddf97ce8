#!/usr/bin/env bash
# Builds everything and runs every test. Pass "sanitize" to run them under
# AddressSanitizer and UndefinedBehaviorSanitizer instead.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-default}
tools/install-deps.sh
# The 32-bit Windows modules first: their build pins the record layout.
cmake --preset windows >/dev/null
cmake --build --preset windows
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
ctest --preset "$preset" -j "$(nproc)"
