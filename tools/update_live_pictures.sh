#!/usr/bin/env bash
# Takes the live panel's pictures in docs/ again: builds what the live panel
# needs (preset default), runs the two browser tests that take them
# (live_panel.png at 1500 x 900; live_panel_1280.png with the inspector hidden
# and live_panel_1600.png with it open, the pointer parked off the panel) and
# copies them into docs/. Look at them before committing.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target panelhost engine_panel autopilot_panel engine_panel_artwork \
  autopilot_panel_artwork panel_background >/dev/null
build="$PWD/build/default"
export PANELHOST="$build/host/panelhost" PANELS="$build/panels"
export GAUGES="$build/engine_panel:$build/autopilot_panel"
export WORK="$build/browser" SCREENSHOT="$build/browser/live_panel.png" DOCS="$build/browser/docs"
status=0
bash tests/browser/run.sh live_panel.test.mjs live_pilot.test.mjs || status=$?
if [[ $status -ne 0 ]]; then
  echo "update_live_pictures: the browser tests did not pass (status $status): docs/ left as it was" >&2
  exit 1
fi
cp "$SCREENSHOT" docs/live_panel.png
cp "$DOCS/live_panel_1280.png" "$DOCS/live_panel_1600.png" docs/
echo "docs/live_panel.png, docs/live_panel_1280.png, docs/live_panel_1600.png"
