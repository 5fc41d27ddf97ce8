// Panel updates: the whole default panel (logic only: no aircraft, no
// drawing), each of its gauges on a panel of its own, and the closed loop of
// the simulated aircraft and the whole panel.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <exception>
#include <string>

#include "aircraft_model.h"
#include "bench_support.h"

namespace {

void full_panel_update(benchmark::State& state) {
  auto scene = bench::default_panel();
  scene->update(100);
  for (auto _ : state) scene->update(1);
  state.counters["gauges"] = static_cast<double>(scene->gauges().size());
}
BENCHMARK(full_panel_update);

// One gauge placed alone, its modules loaded as the default panel loads them.
void gauge_update(benchmark::State& state, std::string module, std::string gauge) {
  panelhost::Panel panel;
  for (const auto& folder : bench::module_folders()) {
    const auto path = folder / (module + ".so");
    if (std::filesystem::exists(path)) {
      panel.load_module(path.string());
      break;
    }
  }
  panel.place(module, gauge);
  panel.update(100);
  for (auto _ : state) panel.update(1);
}

// The aircraft steps and the whole panel updates: one simulated 1/18 s.
void closed_loop(benchmark::State& state) {
  auto scene = bench::default_panel();
  aircraft::AircraftModel model(aircraft::AircraftModel::in_flight(5000.0, 180.0));
  model.attach(scene->panel());
  for (int i = 0; i < 100; ++i) {
    model.step();
    scene->update(1);
  }
  for (auto _ : state) {
    model.step();
    scene->update(1);
  }
  model.detach();
  state.counters["x_real_time"] =
      benchmark::Counter(aircraft::STEP_SECONDS * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(closed_loop);

}  // namespace

// One benchmark per gauge of the default panel, named after it.
int main(int argc, char** argv) {
  try {
    auto scene = bench::default_panel();
    for (const auto& gauge : scene->gauges()) {
      benchmark::RegisterBenchmark(("gauge_update/" + gauge.name).c_str(), gauge_update, gauge.module, gauge.name);
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "update_bench: %s\n", error.what());
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
