#!/usr/bin/env bash
# The main job: build the modules and the host, then list both modules' gauges.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake --preset windows >/dev/null
cmake --build --preset windows
cmake --preset default >/dev/null
cmake --build --preset default
for module in engine_panel autopilot_panel; do
  echo "== $module"
  build/default/host/panelhost inspect "build/default/$module/$module.so"
done
echo "== Windows modules"
ls -l build/windows/engine_panel/engine_panel.gau build/windows/autopilot_panel/autopilot_panel.gau
for module in engine_panel autopilot_panel; do
  echo "== $module.gau, read from the file"
  build/default/host/panelhost inspect "build/windows/$module/$module.gau"
done
echo "== Pictures of every gauge in cruise (scenarios/panel_tour.panel)"
(cd build && PANELHOST_MODULE_PATH="$PWD/default/engine_panel:$PWD/default/autopilot_panel" \
  default/host/panelhost run ../scenarios/panel_tour.panel)
