// Both gauge modules loaded once with every gauge placed, driven by a byte
// string: host-variable writes of any 64-bit pattern, panel updates, and mouse
// press, move and release at any gauge pixel. The invariants are checked after
// every update and every mouse action; reset() puts the modules back to their
// state at load and clears what the host kept.
//
// The modules are the native shared libraries, whose .data and .bss are put
// back (module_snapshot.h), or the shipped .gau files run by emulation, whose
// writable guest memory and registers are put back (emu/emulated_module.h's
// GuestState); the host's copies of their records follow.
//
// Input, read op by op (missing bytes read as zero):
//   op % 6 == 0, 1  set: token byte T (T < 0xF0: the T-th known token, taken
//                   modulo their number; else 4 more bytes give any token),
//                   value byte V (V < 0x80: 8 more bytes are the value's bit
//                   pattern; else an edge value: NaNs, infinities, denormals,
//                   1e308, the 32-bit integer edges, ...)
//   op % 6 == 2     1 to 8 panel updates (next byte % 8 + 1)
//   op % 6 == 3     press in gauge (next byte modulo the number placed) at a point
//   op % 6 == 4     move to a point
//   op % 6 == 5     release
//   a point: mode byte M (M < 0xC0: two 16-bit coordinates modulo 512; else
//   two raw 32-bit ones, negative and huge included)
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "emu/emulated_code.h"
#include "gauge_invariants.h"
#include "module_snapshot.h"
#include "runtime/panel.h"

namespace gaugecheck {

class GaugeSession {
 public:
  // Paths of the two modules: shared libraries, or .gau files to emulate.
  GaugeSession(const std::string& engine_module, const std::string& autopilot_module);

  // Runs the input from the present state; stops at the first update or mouse
  // action after which an invariant is broken and returns what is broken
  // (empty when everything held).
  std::vector<std::string> run(std::span<const std::uint8_t> input);

  // Back to the state at load.
  void reset();

  // Every element's text, values and image flags and every key event, for
  // comparing two runs.
  std::string outcome() const;

  panelhost::Panel& panel() { return panel_; }
  const std::vector<panelhost::GaugeId>& gauges() const { return gauges_; }
  const std::vector<std::uint32_t>& tokens() const { return tokens_; }
  std::size_t snapshot_bytes() const;
  // For a coverage fuzzer: the emulated modules' block-to-block edges counted
  // into `counters` (EmulatedModule::count_edges); nothing for native ones.
  void count_guest_edges(std::span<std::uint8_t> counters);

 private:
  panelhost::Panel panel_;
  std::vector<panelhost::GaugeId> gauges_;
  std::vector<std::uint32_t> tokens_;      // the tokens the gauges read
  std::vector<ModuleSnapshot> snapshots_;  // of the native modules
  struct EmulatedState {
    panelhost::EmulatedCode* code = nullptr;
    panelhost::GuestState state;
  };
  std::vector<EmulatedState> emulated_;
  std::unique_ptr<InvariantChecker> checker_;
  std::set<std::uint32_t> written_;
};

}  // namespace gaugecheck
