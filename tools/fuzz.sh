#!/usr/bin/env bash
# Fuzzes the .gau reader for SECONDS (default 300) with libFuzzer under ASan
# and UBSan, seeded with the Windows modules (stripped of debug sections to
# keep the inputs small). Needs clang and libclang-rt-14-dev.
# Usage: tools/fuzz.sh [SECONDS] [extra libFuzzer options ...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-300}
shift || true
tools/install-deps.sh clang libclang-rt-14-dev
cmake --preset windows >/dev/null
cmake --build --preset windows
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DPANEL_FUZZ=ON -DPANEL_BUILD_HOST=OFF >/dev/null
cmake --build build/fuzz --target gau_reader_fuzz
mkdir -p build/fuzz/corpus build/fuzz/seeds build/fuzz/crashes
for gau in build/windows/engine_panel/engine_panel.gau build/windows/autopilot_panel/autopilot_panel.gau \
  build/windows/tests/fixture_panel/fixture_panel.gau; do
  i686-w64-mingw32-strip -o "build/fuzz/seeds/$(basename "$gau")" "$gau"
done
cp tests/data/*.gau build/fuzz/seeds/ 2>/dev/null || true
# Bare DIBs for the decoder: the fixture's BMP files without their file header.
for bmp in tests/fixture_panel/*.bmp; do tail -c +15 "$bmp" > "build/fuzz/seeds/$(basename "$bmp" .bmp).dib"; done
build/fuzz/fuzz/gau_reader_fuzz build/fuzz/corpus build/fuzz/seeds \
  -max_total_time="$seconds" -artifact_prefix=build/fuzz/crashes/ -print_final_stats=1 "$@"
