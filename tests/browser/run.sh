#!/usr/bin/env bash
# Runs the browser tests (CTest calls this with the build's paths): the files
# given, or the usual four. Skips, with exit status 77, only when Chromium,
# Node or the installed playwright-core is missing; tools/install-deps.sh
# installs all three.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
export CHROMIUM="${CHROMIUM:-$(command -v chromium || true)}"
if [[ -z "$CHROMIUM" ]] || ! command -v node >/dev/null; then
  echo "SKIPPED: the browser tests need Debian's chromium and node (bash tools/install-deps.sh installs them)"
  exit 77
fi
if [[ ! -d "$here/node_modules/playwright-core" ]]; then
  echo "SKIPPED: playwright-core is not installed in tests/browser (bash tools/install-deps.sh runs npm ci there)"
  exit 77
fi
cd "$here"
# The test files named, or all but recording_window (a CTest entry of its own:
# it flies 6,000 updates first).
if [[ $# -eq 0 ]]; then
  set -- live_panel.test.mjs live_pilot.test.mjs live_controls.test.mjs cross_site.test.mjs
fi
exec node --test --test-concurrency=1 "$@"
