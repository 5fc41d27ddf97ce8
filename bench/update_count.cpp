// One update of the default panel under callgrind: the panel is built and
// warmed up with collection off, then exactly one full-panel update (all 14
// gauges, logic only: no aircraft, no drawing) runs with collection on.
//
//   valgrind --tool=callgrind --collect-atstart=no update_count [WARMUP]
//
// Outside callgrind the client requests do nothing and it just runs.
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "bench_support.h"

int main(int argc, char** argv) {
  try {
    const int warmup = argc > 1 ? std::atoi(argv[1]) : 100;
    auto scene = bench::default_panel();
    scene->update(warmup);
    CALLGRIND_TOGGLE_COLLECT;
    scene->update(1);
    CALLGRIND_TOGGLE_COLLECT;
    std::printf("%zu gauges, %d warm-up updates, then one update measured\n", scene->gauges().size(), warmup);
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "update_count: %s\n", error.what());
    return 1;
  }
}
