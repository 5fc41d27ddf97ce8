#!/usr/bin/env bash
# Times the demonstration flight on the shipped .gau files run by emulation,
# on two cores, against the same flight on the native modules. Builds first.
# Usage: tools/bench_emulation.sh [CONTROL_WORD]   (default 0x027F)
set -euo pipefail
cd "$(dirname "$0")/.."
word=${1:-0x027F}
cmake --preset windows >/dev/null && cmake --build --preset windows -j4 >/dev/null
cmake --preset default >/dev/null && cmake --build --preset default -j4 >/dev/null
host=build/default/host/panelhost
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
run() {
  local label=$1
  shift
  local start end
  start=$(date +%s.%N)
  taskset -c 0,1 "$host" fly scenarios/demo_flight.scenario --out "$out/$label" --no-report \
    --panels build/default/panels --control-word "$word" "$@" 2>/dev/null >/dev/null
  end=$(date +%s.%N)
  awk -v label="$label" -v s="$start" -v e="$end" 'BEGIN { printf "%-9s %6.1f s wall\n", label, e - s }'
}
run native --gauges build/default/engine_panel --gauges build/default/autopilot_panel
run emulated --gauges build/windows/engine_panel --gauges build/windows/autopilot_panel
