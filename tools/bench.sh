#!/usr/bin/env bash
# Builds the benchmarks (default preset) and the Windows modules, runs them
# and prints one table of the figures against their goals, with the exact
# callgrind instruction count of one full-panel update.
# Usage: tools/bench.sh [--quick]
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh python3
cmake --preset windows >/dev/null
cmake --build --preset windows -j4 >/dev/null
cmake --preset default >/dev/null
cmake --build --preset default -j4 --target update_count update_bench draw_bench panelhost >/dev/null
python3 tools/bench.py build/default build/windows "$@"
