#!/usr/bin/env bash
# The soak benchmark (bench/soak/): UPDATES panel updates (default 10^6) of
# the default panel with the simulated aircraft and random mouse input,
# printing resident memory every 10^5 updates. Builds the default preset (Release, with debugging information).
# Usage: tools/soak.sh [UPDATES] [SEED] [--drop-events]
# (--drop-events: empty the host's key-event log as it goes, to see the
# memory of everything else)
set -euo pipefail
cd "$(dirname "$0")/.."
updates=${1:-1000000}
seed=${2:-1}
shift $(($# >= 2 ? 2 : $#))
tools/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j4 --target soak engine_panel autopilot_panel engine_panel_artwork \
  autopilot_panel_artwork panel_background
build/default/bench/soak/soak build/default/panels/turboprop/panel.cfg \
  --gauges build/default/engine_panel --gauges build/default/autopilot_panel \
  --updates "$updates" --every $((updates >= 100000 ? 100000 : updates)) --seed "$seed" "$@"
