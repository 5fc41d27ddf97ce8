#!/usr/bin/env bash
# Builds everything and runs every test: CMake's workflow preset of that name
# (configure; build, the native build building the 32-bit Windows modules
# too; test), the tests on all cores. Pass "release" for the Release build,
# "sanitize" to run them under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-default}
tools/install-deps.sh
CTEST_PARALLEL_LEVEL=$(nproc) cmake --workflow --preset "$preset"
