// The emulation's isolation: any bytes, run as guest code in the engine
// module's emulator, end in the call's return or in one error line naming the
// module, never in the host's end. That includes the encodings on which the
// emulator's library itself aborts (seed `emulator_abort`: `ff d9`, a far
// call through a register): the emulator is then given up, and the next
// input loads the module afresh.
//
// Input: the code, placed in the module's heap (the rest of its block filled
// with `ret`) and called with no arguments, at most 100,000 bytes of
// instructions a call. The module's state at load is put back before every
// input; code the last input ran is overwritten through the emulator, which
// drops its translations of it.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "emu/emulated_module.h"
#include "fuzz_support.h"
#include "runtime/host_error.h"

#ifdef GUEST_CODE_EDGES
// The guest code carries no instrumentation: its block-to-block edges are
// counted here, where libFuzzer reads them as coverage.
__attribute__((used, section("__libfuzzer_extra_counters"))) std::uint8_t guest_edges[1 << 16];
#endif

namespace {

constexpr std::size_t MAX_CODE = 4096;

struct NoServices : panelhost::GuestServices {
  double lookup_var(std::uint32_t) override { return 0.0; }
  void trigger_key_event(std::uint32_t, std::int32_t) override {}
  std::int32_t element_list(unsigned, std::uint32_t, std::uint32_t) override { return 0; }
};

struct Loaded {
  NoServices services;
  panelhost::EmulatedModule module{ENGINE_MODULE, services};
  std::uint32_t code = module.allocate(MAX_CODE + 16);
  panelhost::GuestState at_load = module.save_state();
};

std::unique_ptr<Loaded> loaded;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > MAX_CODE) return 0;
  if (!loaded) {
    loaded = std::make_unique<Loaded>();
    loaded->module.set_instruction_limit(100'000);
#ifdef GUEST_CODE_EDGES
    loaded->module.count_edges(guest_edges, 1);
#endif
  } else {
    loaded->module.restore_state(loaded->at_load);
  }
  std::vector<std::uint8_t> code(MAX_CODE + 16, 0xC3);
  std::copy(data, data + size, code.begin());
  loaded->module.write(loaded->code, code.data(), code.size());
  try {
    loaded->module.call(loaded->code, {});
  } catch (const panelhost::HostError& error) {
    fuzzsupport::check_message(error.what(), ENGINE_MODULE ": ");
    if (loaded->module.given_up()) loaded.reset();
  }
  return 0;
}
