#!/usr/bin/env bash
# Builds everything and runs every test: CMake's workflow preset of that name
# (configure; build, the native build building the 32-bit Windows modules
# too; test). Pass "release" for the Release build, "sanitize" to run them
# under AddressSanitizer and UndefinedBehaviorSanitizer.
#
# Tests run one more at a time than there are cores: the browser test, which
# takes a place for minutes, spends about half of it waiting on the page
# (86 s of processor time in 179 s, alone on 2 cores), and the extra test
# fills that time.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-default}
tools/install-deps.sh
CTEST_PARALLEL_LEVEL=$(($(nproc) + 1)) cmake --workflow --preset "$preset"
