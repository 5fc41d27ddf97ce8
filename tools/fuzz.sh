#!/usr/bin/env bash
# Builds the libFuzzer harnesses (clang, ASan + UBSan, whole tree instrumented)
# and runs one target or all of them, each for SECONDS (default 300).
# Any input a target stops on is kept under tests/data/fuzz/TARGET/, where the
# replay test of that target (ctest -R fuzz_replay) reads it from then on.
# Needs clang and libclang-rt-14-dev (installed here when missing).
#
# Usage: tools/fuzz.sh TARGET|all [SECONDS] [extra libFuzzer options ...]
#        tools/fuzz.sh brief
# Targets: gau_reader panel_cfg script scenario_parse scenario_flight
#          resource_script bitmap http_request gauge gauge_gau guest_code
# Environment: FUZZ_JOBS (default 1) parallel workers per target, at most 4.
#
# "brief" is what CI runs: every target for a fixed number of inputs from a
# fixed seed (about 5 s each on one core), so the same commit always runs the
# same inputs and a red CI always shows again here. A harness that broke, or a
# finding that comes back, stops it; new ground is for the long runs.
set -euo pipefail
cd "$(dirname "$0")/.."
all_targets=(gau_reader panel_cfg resource_script bitmap http_request script scenario_parse scenario_flight gauge gauge_gau guest_code)
# Inputs per target in the brief runs.
declare -A brief_runs=([gau_reader]=4000 [panel_cfg]=100000 [resource_script]=30000 [bitmap]=150000 [http_request]=20000
  [script]=3000 [scenario_parse]=15000 [scenario_flight]=40 [gauge]=5000 [gauge_gau]=60
  [guest_code]=3000)
# libFuzzer options of a target's own. gauge_gau runs a few inputs a second:
# left to grow the input length by itself, libFuzzer kept it at the seeds'
# 20 bytes (three or four steps) through a 20-minute run. A 128-byte input
# may ask for over 400 updates, 10 s of CPU under the sanitizers and far more
# on a loaded machine; a module that runs away is stopped by the emulation's
# instruction bound long before, so the wall-clock limit only needs room.
declare -A target_options=([gauge_gau]="-max_len=128 -len_control=0 -timeout=120")
target=${1:-}
if [[ -z "$target" ]]; then
  echo "usage: tools/fuzz.sh TARGET|all [SECONDS] [libFuzzer options ...] | tools/fuzz.sh brief" >&2
  echo "targets: ${all_targets[*]}" >&2
  exit 2
fi
brief=false
if [[ "$target" == brief ]]; then
  brief=true
  target=all
  seconds=300  # a backstop only: the run counts end each brief run
  shift
else
  seconds=${2:-300}
  shift $(($# >= 2 ? 2 : 1))
fi
jobs=${FUZZ_JOBS:-1}
((jobs >= 1 && jobs <= 4)) || { echo "fuzz.sh: FUZZ_JOBS must be 1 to 4" >&2; exit 2; }
if [[ "$target" == all ]]; then
  targets=("${all_targets[@]}")
else
  [[ " ${all_targets[*]} " == *" $target "* ]] || { echo "fuzz.sh: unknown target '$target' (${all_targets[*]})" >&2; exit 2; }
  targets=("$target")
fi

tools/install-deps.sh clang libclang-rt-14-dev
# The .gau seeds, and the modules gauge_gau runs, come from the Windows build.
cmake --preset windows >/dev/null
cmake --build --preset windows -j4
# Optimised, with line tables only: a sanitizer's report names file and line
# all the same, and the whole tree compiles in about a fifth less time than
# with full debugging information (-g).
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -gline-tables-only -DNDEBUG" \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -gline-tables-only -DNDEBUG" -DPANEL_FUZZ=ON -DPANEL_BUILD_HOST=OFF >/dev/null
build_targets=()
for t in "${targets[@]}"; do build_targets+=("${t}_fuzz"); done
cmake --build build/fuzz -j4 --target "${build_targets[@]}"

seeds_of() {
  local t=$1 dir=build/fuzz/seeds/$1
  rm -rf "$dir" && mkdir -p "$dir"
  [[ -d fuzz/seeds/$t ]] && cp fuzz/seeds/$t/* "$dir/"
  [[ -d tests/data/fuzz/$t ]] && find tests/data/fuzz/$t -type f ! -name README.md -exec cp {} "$dir/" \;
  case $t in
    gau_reader)
      for gau in build/windows/engine_panel/engine_panel.gau build/windows/autopilot_panel/autopilot_panel.gau \
        build/windows/tests/fixture_panel/fixture_panel.gau; do
        SOURCE_DATE_EPOCH=0 i686-w64-mingw32-strip -o "$dir/$(basename "$gau")" "$gau"  # a fixed time stamp: the same seeds every run
      done
      cp tests/data/*.gau "$dir/"
      # Bare DIBs: the fixture's BMP files without their file header.
      for bmp in tests/fixture_panel/*.bmp fuzz/seeds/bitmap/*.bmp; do tail -c +15 "$bmp" >"$dir/$(basename "$bmp" .bmp).dib"; done ;;
    panel_cfg) cp panels/turboprop/panel.cfg "$dir/" ;;
    resource_script) cp engine_panel/*.rc autopilot_panel/*.rc tests/fixture_panel/*.rc "$dir/" ;;
    bitmap)
      cp tests/fixture_panel/*.bmp "$dir/"
      for bmp in tests/fixture_panel/*.bmp fuzz/seeds/bitmap/*.bmp; do tail -c +15 "$bmp" >"$dir/$(basename "$bmp" .bmp).dib"; done ;;
    script) cp scenarios/*.panel "$dir/" ;;
    gauge_gau) cp fuzz/seeds/gauge/* "$dir/" ;;  # the same input format as gauge
    scenario_parse | scenario_flight) cp scenarios/*.scenario fuzz/seeds/scenario/* "$dir/" ;;
  esac
}

dict_of() {
  case $1 in
    scenario_parse | scenario_flight) echo fuzz/dict/scenario.dict ;;
    gauge | gauge_gau) echo fuzz/dict/gauge.dict ;;
    *) [[ -f fuzz/dict/$1.dict ]] && echo "fuzz/dict/$1.dict" ;;
  esac
}

root=$(pwd)
# Leak reports as in the sanitizer tests: Fontconfig's one-time caches (the
# string faces opened on a thread as a panel loads, 1,754 bytes however many
# inputs run) are kept for the life of the process, not lost by an input.
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

# One target's run; its status is the function's.
run_target() {
  local t=$1 status=0 corpus crashes dict log options
  shift
  seeds_of "$t"
  corpus=$root/build/fuzz/corpus/$t crashes=$root/build/fuzz/crashes/$t
  # Brief runs start from the seeds alone, as on a clean clone.
  $brief && corpus=$root/build/fuzz/brief/$t && rm -rf "$corpus"
  mkdir -p "$corpus" "$crashes"
  options=(-max_total_time="$seconds" -artifact_prefix="$crashes/" -print_final_stats=1 -timeout=25 -rss_limit_mb=4096)
  dict=$(dict_of "$t" || true)
  [[ -n "$dict" ]] && options+=(-dict="$root/$dict")
  ((jobs > 1)) && options+=(-fork="$jobs")
  # shellcheck disable=SC2206 # the options are words
  [[ -n "${target_options[$t]:-}" ]] && options+=(${target_options[$t]})
  if $brief; then
    options+=(-seed=1 -runs="${brief_runs[$t]}")
    echo "== $t: ${brief_runs[$t]} inputs from seed 1"
  else
    echo "== $t: ${seconds} s"
  fi
  log=build/fuzz/$t.log
  if ! build/fuzz/fuzz/${t}_fuzz "$corpus" "$root/build/fuzz/seeds/$t" "${options[@]}" "$@" 2>"$log"; then
    status=1
  fi
  grep -E '^(stat::number_of_executed_units|stat::average_exec_per_sec|stat::peak_rss_mb|==[0-9]+==ERROR|SUMMARY)' "$log" || true
  # Keep what it stopped on as a case of the target's replay test.
  # (slow-unit-* files only note inputs slower than 10 s; they are left.)
  for found in "$crashes"/crash-* "$crashes"/leak-* "$crashes"/timeout-* "$crashes"/oom-*; do
    [[ -f "$found" ]] || continue
    mkdir -p "tests/data/fuzz/$t"
    mv "$found" "tests/data/fuzz/$t/"
    echo "fuzz.sh: $t stopped on $(basename "$found"): kept in tests/data/fuzz/$t/ (see $log)" >&2
    status=1
  done
  return $status
}

status=0
if $brief; then
  # Brief runs are independent (each its own seeds, corpus, crash folder and
  # log) and single-threaded, so they run side by side, one a core, the
  # longest first; each one's lines are printed together, in target order.
  parallel=$(nproc)
  order=(gauge_gau bitmap scenario_flight)
  for t in "${targets[@]}"; do [[ " ${order[*]} " == *" $t "* ]] || order+=("$t"); done
  for t in "${order[@]}"; do
    while (($(jobs -rp | wc -l) >= parallel)); do wait -n || true; done
    rm -f "build/fuzz/$t.out" "build/fuzz/$t.status"  # no answer of an earlier run may stand for this one
    (run_target "$t" "$@" >"build/fuzz/$t.out" 2>&1; echo $? >"build/fuzz/$t.status") &
  done
  wait
  for t in "${targets[@]}"; do
    cat "build/fuzz/$t.out"
    [[ "$(cat "build/fuzz/$t.status" 2>/dev/null)" == 0 ]] || status=1
  done
else
  for t in "${targets[@]}"; do
    run_target "$t" "$@" || status=1
  done
fi
exit $status
