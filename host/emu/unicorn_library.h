// The x86 emulator's library as this host uses it: loaded once, with the
// first emulated module, into a link namespace of its own; the few entry
// points we call; and the guard around running guest code, which survives
// the library's own fatal errors.
//
// The library's 2.0 releases end the whole process (abort, after a line of
// their own on descriptor 2) on a few encodings they cannot translate; later
// releases return an invalid-instruction error. While guest code runs
// under run_guarded(), SIGABRT on this thread jumps back to the caller
// instead; the library's line is kept off the host's standard error, and the
// engine it aborted in is given up: kept, never touched again, never closed.
#pragma once

#include <unicorn/unicorn.h>

#include <cstdint>

namespace panelhost {

struct UnicornApi {
  decltype(&::uc_open) open = nullptr;
  decltype(&::uc_close) close = nullptr;
  decltype(&::uc_mem_map_ptr) mem_map_ptr = nullptr;
  decltype(&::uc_mem_read) mem_read = nullptr;
  decltype(&::uc_mem_write) mem_write = nullptr;
  decltype(&::uc_ctl) ctl = nullptr;
  decltype(&::uc_reg_read) reg_read = nullptr;
  decltype(&::uc_reg_write) reg_write = nullptr;
  decltype(&::uc_hook_add) hook_add = nullptr;
  decltype(&::uc_emu_start) emu_start = nullptr;
  decltype(&::uc_emu_stop) emu_stop = nullptr;
  decltype(&::uc_strerror) strerror = nullptr;
  decltype(&::uc_context_alloc) context_alloc = nullptr;
  decltype(&::uc_context_free) context_free = nullptr;
  decltype(&::uc_context_save) context_save = nullptr;
  decltype(&::uc_context_restore) context_restore = nullptr;
};

// The library's entry points; loads it on first use (a HostError when it
// cannot be loaded).
const UnicornApi& unicorn();

// Installs the SIGABRT handler run_guarded() relies on (once per process); a
// HostError when it cannot.
void catch_emulator_aborts();

// Runs guest code from `begin` until `until` (or until stopped), its result
// in `error`; false when the library aborted in it. The engine is then
// unusable: give it to abandon_engine().
bool run_guarded(uc_engine* uc, std::uint64_t begin, std::uint64_t until, uc_err& error);

// Keeps an engine the library aborted in reachable to the end of the process.
void abandon_engine(uc_engine* uc);

}  // namespace panelhost
