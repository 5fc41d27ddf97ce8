// A 32-bit Windows gauge module (.gau) run in an emulated x86 processor.
//
// The file is mapped section by section at a base of our choosing with its
// base relocations applied, every import is bound to a host-side function
// reached through a trap address (our modules import memcpy and strlen from
// msvcrt and wsprintfA from USER32; a module that imports anything else, or
// keeps thread-local storage, is refused at load in one line), a minimal
// thread and process block sits behind FS, and the library entry point runs
// with DLL_PROCESS_ATTACH as Windows would run it. The module's ImportTable
// then receives a services table of trap addresses, and the host calls into
// the module with the 32-bit stdcall convention: arguments on the guest
// stack, integer results in EAX, real results in ST(0). Each call starts
// from a fresh x87 state with the control word the host chose, and runs for
// at most a bounded number of instructions (counted as the bytes of the
// blocks it runs), so a runaway module cannot hang the host.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "gau/pe_image.h"

struct uc_context;

namespace panelhost {

// Where the module's calls into the host's services land.
class GuestServices {
 public:
  virtual ~GuestServices() = default;
  virtual double lookup_var(std::uint32_t token) = 0;
  virtual void trigger_key_event(std::uint32_t event_id, std::int32_t value) = 0;
  // One of the element-list services (its entry in the table,
  // SERVICE_ELEMENT_LIST_QUERY ... _KILL) with a guest element address.
  virtual std::int32_t element_list(unsigned entry, std::uint32_t root, std::uint32_t argument) = 0;
};

// The x87 control words a host is known to leave in force: 53-bit precision,
// 64-bit precision (a freshly started process), 24-bit precision (a host
// whose graphics set-up lowered it). All round to nearest with every
// exception masked.
inline constexpr std::uint16_t CONTROL_WORD_DOUBLE = 0x027F;
inline constexpr std::uint16_t CONTROL_WORD_EXTENDED = 0x037F;
inline constexpr std::uint16_t CONTROL_WORD_SINGLE = 0x007F;

// What a call returned: EAX, and ST(0) stored as a 64-bit real by the caller.
struct GuestResult {
  std::uint32_t eax = 0;
  double st0 = 0.0;
};

class EmulatedModule;

// What a module's calls can change, kept to be put back without a reload:
// the image's writable sections, the heap in use, the stack, the host data
// the module reaches (its thread and process blocks, the services table),
// and the processor's registers, x87 and flags included.
class GuestState {
 public:
  // Bytes of guest memory kept.
  std::size_t bytes() const;
  // The end of the heap in use when the state was kept.
  std::uint32_t heap_end() const { return heap_next_; }

 private:
  friend class EmulatedModule;
  struct Range {
    std::uint32_t address = 0;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Range> ranges_;
  std::shared_ptr<uc_context> registers_;
  std::uint32_t heap_next_ = 0;
  std::uint32_t call_words_[2] = {};
};

class EmulatedModule {
 public:
  // Loads and starts the module. Every failure is a HostError naming the file.
  EmulatedModule(const std::filesystem::path& path, GuestServices& services);
  ~EmulatedModule();
  EmulatedModule(const EmulatedModule&) = delete;
  EmulatedModule& operator=(const EmulatedModule&) = delete;

  const PeImage& image() const { return image_; }
  std::uint32_t base() const { return base_; }
  // Guest address of a named export; a HostError when the module lacks it.
  std::uint32_t export_address(const std::string& name) const;

  // --- guest memory (a HostError for an address the guest has not mapped)
  void read(std::uint32_t address, void* out, std::size_t size) const;
  void write(std::uint32_t address, const void* data, std::size_t size);
  std::uint32_t u32(std::uint32_t address) const;
  double f64(std::uint32_t address) const;
  void put_u32(std::uint32_t address, std::uint32_t value) { write(address, &value, 4); }
  void put_f64(std::uint32_t address, double value) { write(address, &value, 8); }
  // Guest memory [address, address + size) as the host sees it, to read in
  // place: valid as long as the module. A HostError when that is not all
  // inside one mapped range.
  const std::uint8_t* view(std::uint32_t address, std::size_t size) const;
  // The NUL-terminated text at an address, at most max characters.
  std::string c_string(std::uint32_t address, std::size_t max) const;
  // Guest memory that lives as long as the module, zero-filled.
  std::uint32_t allocate(std::uint32_t size);

  // --- state
  // Keeps the module's state; restore_state() puts it back, memory and
  // registers, and gives the heap allocated since back zeroed (blocks
  // allocated after save_state() are no longer the caller's).
  GuestState save_state() const;
  void restore_state(const GuestState& state);

  // --- calls
  // The x87 control word every following call starts with.
  void set_control_word(std::uint16_t word) { control_word_ = word; }
  std::uint16_t control_word() const { return control_word_; }
  // Most bytes of instructions one call may run (and so most instructions)
  // before it is stopped as a runaway.
  void set_instruction_limit(std::uint64_t limit) { instruction_limit_ = limit; }
  // Calls a stdcall function with 32-bit arguments.
  GuestResult call(std::uint32_t function, std::initializer_list<std::uint32_t> arguments);
  // Whether the emulator's library aborted in a call: the module is then
  // stopped for good, and every use of it is a HostError.
  bool given_up() const;
  // Instructions run by calls so far (the bound counted per call).
  std::uint64_t calls() const { return calls_; }
  // Counts every step from one block of guest code to the next into
  // `counters` (a coverage fuzzer's map, at a hash of the two blocks' addresses
  // and `salt`, which tells modules loaded at the same base apart); an empty
  // span stops it. Each call starts afresh.
  void count_edges(std::span<std::uint8_t> counters, std::uint32_t salt);

  struct Engine;

 private:
  friend struct Engine;
  void map_image();
  void bind_imports();
  void build_environment();
  void start();
  std::uint32_t add_trap(std::string name, unsigned stack_bytes, std::function<std::uint32_t(std::uint32_t esp)> body);
  [[noreturn]] void fail(const std::string& what) const;

  PeImage image_;
  GuestServices& services_;
  std::unique_ptr<Engine> engine_;
  std::uint32_t base_ = 0;
  std::uint16_t control_word_ = CONTROL_WORD_DOUBLE;
  std::uint64_t instruction_limit_ = 50'000'000;
  std::uint64_t calls_ = 0;
  std::uint32_t heap_next_ = 0;
  std::uint32_t traps_used_ = 0;
  std::uint32_t call_words_[2] = {};  // the control word and target last written for the call stub
};

}  // namespace panelhost
