// Soak: many panel updates of the default panel with the simulated aircraft
// in the loop and random mouse input at random panel pixels, printing the
// process's resident memory every so many updates. The gauge invariants are
// checked as it goes; a broken one ends the run with status 1.
//
//   soak PANEL.cfg --gauges DIR [--gauges DIR]... [--updates N] [--every N] [--seed S]
//        [--drop-events]
// --drop-events empties the host's key-event log after each check (every 64
// updates), so what remains is the memory of everything but that log.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "aircraft_model.h"
#include "scene/panel_scene.h"
#include "gauge_invariants.h"

namespace {

// Resident set size in kB, from /proc/self/status.
long resident_kb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

int usage() {
  std::fprintf(stderr,
               "usage: soak PANEL.cfg --gauges DIR [--gauges DIR]... [--updates N] [--every N] [--seed S] "
               "[--drop-events]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  std::filesystem::path panel_cfg = argv[1];
  std::vector<std::filesystem::path> gauges;
  long long updates = 1000000;
  long long every = 100000;
  unsigned seed = 1;
  bool drop_events = false;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--drop-events") {
      drop_events = true;
      continue;
    }
    if (i + 1 >= argc) return usage();
    const char* value = argv[++i];
    if (arg == "--gauges") {
      gauges.emplace_back(value);
    } else if (arg == "--updates") {
      updates = std::atoll(value);
    } else if (arg == "--every") {
      every = std::atoll(value);
    } else if (arg == "--seed") {
      seed = static_cast<unsigned>(std::strtoul(value, nullptr, 10));
    } else {
      return usage();
    }
  }
  if (updates <= 0 || every <= 0) return usage();
  try {
    panelhost::PanelScene scene(panel_cfg, panelhost::panel_gauge_folders(panel_cfg, gauges));
    aircraft::AircraftModel model(aircraft::AircraftModel::in_flight(5000.0, 180.0));
    model.attach(scene.panel());
    const gaugecheck::InvariantChecker checker(scene.panel());
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> across(0.0, scene.width());
    std::uniform_real_distribution<double> down(0.0, scene.height());
    std::printf("%10s %10s %12s\n", "updates", "rss_kB", drop_events ? "events_kept" : "key_events");
    std::printf("%10d %10ld %12zu\n", 0, resident_kb(), scene.panel().key_events().size());
    long first_report_kb = -1;
    std::size_t checked_events = 0;
    for (long long n = 1; n <= updates; ++n) {
      // Random input: now and then a press somewhere on the panel, moves
      // while it is held, a release; every input is a new place.
      const unsigned action = random() % 16;
      if (action == 0) {
        scene.mouse_up();
        scene.mouse_down(across(random), down(random));
      } else if (action == 1) {
        scene.mouse_move(across(random), down(random));
      } else if (action == 2) {
        scene.mouse_up();
      }
      model.step();
      scene.update();
      if (n % 64 == 0) {
        const auto broken = checker.check(scene.panel(), checked_events);
        checked_events = scene.panel().key_events().size();
        if (drop_events) {
          scene.panel().clear_key_events();
          checked_events = 0;
        }
        if (!broken.empty()) {
          std::fprintf(stderr, "soak: update %lld: %s\n", n, broken.front().c_str());
          return 1;
        }
      }
      if (n % every == 0) {
        const long kb = resident_kb();
        if (first_report_kb < 0) first_report_kb = kb;
        std::printf("%10lld %10ld %12zu\n", n, kb, scene.panel().key_events().size());
        std::fflush(stdout);
      }
    }
    std::printf("growth after the first report: %ld kB\n", resident_kb() - first_report_kb);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "soak: %s\n", error.what());
    return 1;
  }
  return 0;
}
