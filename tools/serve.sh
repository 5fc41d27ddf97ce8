#!/usr/bin/env bash
# The live panel in one command: installs what is missing, builds the host,
# the modules and the default panel (preset default), then runs
# `panelhost serve` with any options given; open the address it prints.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target panelhost engine_panel autopilot_panel engine_panel_artwork \
  autopilot_panel_artwork panel_background
exec build/default/host/panelhost serve "$@"
