// The gauge fuzzer: both modules loaded once with all 14 gauges placed; each
// input is a sequence of host-variable writes, panel updates and mouse
// actions (see gauge_check/gauge_session.h), run from the modules' state at
// load. After every update and mouse action the gauge invariants must hold
// (gauge_check/gauge_invariants.h); the sanitizers watch everything else, and
// a call the emulation stops (a fault, a runaway) ends the run too.
//
// Two targets are built from this file: `gauge` over the native modules
// (ENGINE_MODULE and AUTOPILOT_MODULE name the shared libraries) and
// `gauge_gau` over the shipped .gau files run by the host's emulation.
//
// The state at load comes back by putting back the native modules' .data
// and .bss (gauge_check/module_snapshot.h), or the emulated modules' writable
// guest memory and registers. With GAUGE_FUZZ_RELOAD=1 in the environment
// every input instead gets freshly loaded modules, the slow way the snapshot
// is measured against (docs/reliability.md).
//
// With GAUGE_FUZZ_DIFFERENTIAL=1, gauge_gau also runs every input on the
// native modules and stops when the two outcomes (every element's text,
// values and flags, every key event) differ in any bit.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "gauge_session.h"

#ifdef GAUGE_FUZZ_EMULATED
// The emulator (Unicorn 2.0) allocates and frees a small tree for every store
// the guest makes, to look for translated code on the page written. Under
// AddressSanitizer's default quarantine of 256 MB that costs about ten times
// the emulation itself; 16 MB still holds every block freed during the last
// thousands of calls, which is where a use after free in the host would land.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16"; }
#endif

#ifdef GAUGE_FUZZ_GUEST_EDGES
// The module code run by emulation carries no coverage instrumentation of its
// own: its block-to-block edges are counted here, where libFuzzer reads them
// beside the host's own coverage.
__attribute__((used, section("__libfuzzer_extra_counters"))) std::uint8_t guest_edges[1 << 16];
#endif

namespace {

bool environment_on(const char* name) { return std::getenv(name) != nullptr && std::getenv(name)[0] == '1'; }

const bool reload = environment_on("GAUGE_FUZZ_RELOAD");

std::unique_ptr<gaugecheck::GaugeSession> loaded;

gaugecheck::GaugeSession& session() {
  if (reload) {
    loaded.reset();  // unloads both modules before they load afresh
  }
  if (!loaded) {
    loaded = std::make_unique<gaugecheck::GaugeSession>(ENGINE_MODULE, AUTOPILOT_MODULE);
#ifdef GAUGE_FUZZ_GUEST_EDGES
    loaded->count_guest_edges(guest_edges);
#endif
  } else {
    loaded->reset();
  }
  return *loaded;
}

#ifdef NATIVE_ENGINE_MODULE
// The native modules beside the emulated ones, for GAUGE_FUZZ_DIFFERENTIAL.
const bool differential = environment_on("GAUGE_FUZZ_DIFFERENTIAL");
std::unique_ptr<gaugecheck::GaugeSession> native;

void compare_with_native(const gaugecheck::GaugeSession& emulated, std::span<const std::uint8_t> input) {
  if (!native) {
    native = std::make_unique<gaugecheck::GaugeSession>(NATIVE_ENGINE_MODULE, NATIVE_AUTOPILOT_MODULE);
  } else {
    native->reset();
  }
  native->run(input);
  const std::string expected = native->outcome();
  const std::string outcome = emulated.outcome();
  if (outcome == expected) return;
  std::size_t at = 0;
  while (at < expected.size() && at < outcome.size() && expected[at] == outcome[at]) ++at;
  const std::size_t line = expected.rfind('\n', at == 0 ? 0 : at - 1);
  const std::size_t from = line == std::string::npos ? 0 : line + 1;
  std::fprintf(stderr, "the .gau and the native modules differ:\n  native: %s\n  .gau:   %s\n",
               expected.substr(from, expected.find('\n', from) - from).c_str(),
               outcome.substr(from, outcome.find('\n', from) - from).c_str());
  std::abort();
}
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  gaugecheck::GaugeSession& gauges = session();
  const std::span<const std::uint8_t> input(data, size);
  std::vector<std::string> broken;
  try {
    broken = gauges.run(input);
  } catch (const panelhost::HostError& error) {
    std::fprintf(stderr, "the host stopped the run: %s\n", error.what());
    std::abort();
  }
  if (!broken.empty()) {
    for (const auto& line : broken) std::fprintf(stderr, "invariant broken: %s\n", line.c_str());
    std::abort();
  }
#ifdef NATIVE_ENGINE_MODULE
  if (differential) compare_with_native(gauges, input);
#endif
  return 0;
}
