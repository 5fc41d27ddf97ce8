// Inside an EmulatedModule: the guest's address map and the engine that runs
// it (emulated_module.cpp: memory, state and calls; module_loading.cpp: the
// image, its imports and the host's environment). Not for other files.
//
// Guest memory is the host's own: every range is mapped from memory this
// engine allocated (uc_mem_map_ptr), so the host reads and writes it as plain
// memory. The emulator keeps translations of the guest code it ran, and
// drops those of a page when the guest stores to it, but not when the host
// writes it (not even through uc_mem_write). So the engine notes every page
// guest code ran from (its block hook sees each block), and a host write that
// touches such a page drops the translations of what it wrote.
#pragma once

#include <unicorn/unicorn.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "emu/emulated_module.h"

namespace panelhost {

// Guest address map. The image goes well away from its preferred base, so
// every one of its relocations is applied.
namespace guest {
constexpr std::uint32_t IMAGE_BASE = 0x10000000;
constexpr std::uint32_t HOST_AREA = 0x00010000;  // traps, call stub, host data
constexpr std::uint32_t HOST_AREA_SIZE = 0x10000;
constexpr std::uint32_t TRAPS = HOST_AREA;  // one 8-byte slot per host function
constexpr std::uint32_t TRAP_SLOT = 8;
constexpr std::uint32_t TRAP_SLOTS = 0x4000 / TRAP_SLOT;
constexpr std::uint32_t CALL_STUB = HOST_AREA + 0x4000;
constexpr std::uint32_t DATA = HOST_AREA + 0x5000;
constexpr std::uint32_t CALL_CONTROL_WORD = DATA + 0x0;
constexpr std::uint32_t CALL_TARGET = DATA + 0x4;
constexpr std::uint32_t CALL_ST0 = DATA + 0x10;
constexpr std::uint32_t SERVICES = DATA + 0x100;
constexpr std::uint32_t GDT = DATA + 0x400;
constexpr std::uint32_t TEB = HOST_AREA + 0x6000;
constexpr std::uint32_t PEB = HOST_AREA + 0x7000;
constexpr std::uint32_t HEAP = 0x00100000;
constexpr std::uint32_t HEAP_SIZE = 0x00400000;
constexpr std::uint32_t STACK = 0x00600000;
constexpr std::uint32_t STACK_SIZE = 0x00100000;
constexpr std::uint32_t STACK_TOP = STACK + STACK_SIZE - 0x100;
constexpr std::uint32_t PAGE_BITS = 12;
}  // namespace guest

struct EmulatedModule::Engine {
  uc_engine* uc = nullptr;
  EmulatedModule* owner = nullptr;
  bool abandoned = false;  // the library aborted in it: never touched again

  // --- guest memory, owned here (see the top of this file)
  struct Region {
    std::uint32_t begin = 0;
    std::uint32_t size = 0;
    std::uint8_t* host = nullptr;
  };
  std::vector<Region> regions;
  std::vector<std::uint64_t> code_pages =
      std::vector<std::uint64_t>((std::uint64_t{1} << (32 - guest::PAGE_BITS)) / 64);
  // Maps `size` bytes at `begin`, zero-filled, with the given protection.
  bool map(std::uint32_t begin, std::uint32_t size, std::uint32_t protection);
  // The host's view of [address, address + size), or null when that is not
  // all inside one mapped range.
  std::uint8_t* host_at(std::uint32_t address, std::size_t size) const {
    for (const Region& region : regions) {
      const std::uint32_t at = address - region.begin;
      if (at < region.size && size <= region.size - at) return region.host + at;
    }
    return nullptr;
  }
  bool runs_code(std::uint32_t address, std::size_t size) const {
    const std::uint32_t last = (address + static_cast<std::uint32_t>(size) - 1) >> guest::PAGE_BITS;
    for (std::uint32_t page = address >> guest::PAGE_BITS;; ++page) {
      if ((code_pages[page >> 6] >> (page & 63)) & 1) return true;
      if (page == last) return false;
    }
  }
  // Drops the translations of the code in [address, address + size); false
  // when the emulator cannot.
  bool forget_code(std::uint32_t address, std::size_t size);
  void note_code(std::uint32_t address, std::uint32_t size) {
    for (const std::uint32_t page : {address >> guest::PAGE_BITS, (address + size - 1) >> guest::PAGE_BITS}) {
      code_pages[page >> 6] |= std::uint64_t{1} << (page & 63);
    }
  }

  // --- host functions reached through trap addresses
  uc_hook trap_hook{};
  struct Trap {
    std::string name;
    std::function<std::uint32_t(std::uint32_t)> body;
  };
  std::vector<Trap> traps;
  std::string failure;            // set by a trap that stops the call
  std::uint32_t stub_return = 0;  // where every call returns to
  std::uint32_t stub_stop = 0;    // the int3 that ends every call
  bool finished = false;          // the call reached it

  // --- the bound on a call: instruction bytes run so far and at most. Every
  // instruction is at least one byte, so this bounds the instructions too.
  uc_hook block_hook{};
  std::uint64_t bytes_run = 0;
  std::uint64_t byte_limit = 0;
  bool runaway = false;

  // --- block-to-block edges, for a coverage fuzzer (count_edges)
  std::span<std::uint8_t> edges;
  std::uint32_t edge_salt = 0;
  std::uint32_t previous_block = 0;

  uc_hook fault_hook{};
  std::string fault;  // the last access outside guest memory

  ~Engine();
  static void on_block(uc_engine* uc, std::uint64_t address, std::uint32_t size, void* data);
  static bool on_fault(uc_engine*, uc_mem_type type, std::uint64_t address, int size, std::int64_t, void* data);
  static void on_interrupt(uc_engine* uc, std::uint32_t number, void* data);
};

}  // namespace panelhost
