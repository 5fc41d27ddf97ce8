#!/usr/bin/env bash
# The main job: build the modules (native and Windows .gau) and the host, list
# both modules' gauges, draw the default panel, and fly the demonstration
# flight, which writes its snapshots, CSV time series, plots and report page
# into build/report/; then flies it again on the shipped .gau files, run by
# emulation, and says whether both runs agree.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
echo "== Building the Windows modules (preset windows)"
cmake --preset windows >/dev/null
cmake --build --preset windows
echo "== Building the native modules, the host and the tests (preset default)"
cmake --preset default >/dev/null
cmake --build --preset default
host=build/default/host/panelhost
gauges=(--gauges build/default/engine_panel --gauges build/default/autopilot_panel)
for module in engine_panel autopilot_panel; do
  echo "== $module: gauges of the Windows module, read from the .gau file alone"
  "$host" inspect "build/windows/$module/$module.gau"
done
echo "== Windows modules"
ls -l build/windows/engine_panel/engine_panel.gau build/windows/autopilot_panel/autopilot_panel.gau
echo "== The gauge handbook (build/handbook/index.html)"
"$host" handbook --out build/handbook "${gauges[@]}"
echo "== The default panel at load (build/report/panel_at_load.png)"
mkdir -p build/report
"$host" render --panel build/default/panels/turboprop/panel.cfg --out build/report/panel_at_load.png "${gauges[@]}"
echo "== Demonstration flight (scenarios/demo_flight.scenario)"
"$host" fly scenarios/demo_flight.scenario --out build/report --panels build/default/panels "${gauges[@]}"
echo "== Demonstration flight on the shipped .gau files, run by emulation (build/report/gau/)"
start=$SECONDS
"$host" fly scenarios/demo_flight.scenario --out build/report/gau --no-report --panels build/default/panels \
  --gauges build/windows/engine_panel --gauges build/windows/autopilot_panel
echo "   flown in $((SECONDS - start)) s"
# Every row of the time series (values and texts of the probes) and every key event with its time.
if cmp -s build/report/flight.csv build/report/gau/flight.csv && cmp -s build/report/events.csv build/report/gau/events.csv; then
  echo "== Both runs agree: the .gau files by emulation gave the native modules' flight.csv and events.csv exactly"
else
  echo "== The runs differ: the .gau files by emulation did not give the native modules' results"
  diff build/report/flight.csv build/report/gau/flight.csv | head -5 || true
  diff build/report/events.csv build/report/gau/events.csv | head -5 || true
  exit 1
fi
echo "== Open build/report/report.html for the pictures and plots, build/handbook/index.html for the gauge handbook."
