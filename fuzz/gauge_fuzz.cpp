// The gauge fuzzer: both native modules loaded once with all 14 gauges
// placed; each input is a sequence of host-variable writes, panel updates and
// mouse actions (see gauge_check/gauge_session.h), run from the modules' state
// at load. After every update and mouse action the gauge invariants must hold
// (gauge_check/gauge_invariants.h); the sanitizers watch everything else.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>

#include "gauge_session.h"

namespace {

gaugecheck::GaugeSession& session() {
  static gaugecheck::GaugeSession* loaded = new gaugecheck::GaugeSession(ENGINE_MODULE, AUTOPILOT_MODULE);
  return *loaded;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  gaugecheck::GaugeSession& gauges = session();
  gauges.reset();
  const auto broken = gauges.run(std::span<const std::uint8_t>(data, size));
  if (!broken.empty()) {
    for (const auto& line : broken) std::fprintf(stderr, "invariant broken: %s\n", line.c_str());
    std::abort();
  }
  return 0;
}
