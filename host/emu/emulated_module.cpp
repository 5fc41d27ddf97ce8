// An emulated module's engine, guest memory, kept states and calls (the
// loading is module_loading.cpp's).
#include "emu/emulated_module.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "emu/emulated_engine.h"
#include "emu/unicorn_library.h"
#include "gauge.h"
#include "runtime/host_error.h"

namespace panelhost {

using namespace guest;

// Host memory from an anonymous mmap starts zeroed and stays read-write for the host whatever the
// guest protection is; the emulator then uses it in place. A region is recorded only after both
// steps succeed, so host_at and the destructor see only ranges the emulator maps.
bool EmulatedModule::Engine::map(std::uint32_t begin, std::uint32_t size, std::uint32_t protection) {
  void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return false;
  if (unicorn().mem_map_ptr(uc, begin, size, protection, memory) != UC_ERR_OK) {
    munmap(memory, size);
    return false;
  }
  regions.push_back({begin, size, static_cast<std::uint8_t*>(memory)});
  return true;
}

bool EmulatedModule::Engine::forget_code(std::uint32_t address, std::size_t size) {
  // The end is computed in 64 bits so a range reaching the top of the address space does not wrap:
  // address 0xFFFFF000 with size 0x1000 gives end 0x100000000.
  const std::uint64_t begin = address, end = begin + size;
  return unicorn().ctl(uc, UC_CTL_WRITE(UC_CTL_TB_REMOVE_CACHE, 2), begin, end) == UC_ERR_OK;
}

EmulatedModule::Engine::~Engine() {
  // uc is null when open failed in the constructor; its regions, if any, are still released below.
  if (uc == nullptr) return;
  // An engine the library aborted in is never closed (its state is unknown),
  // but it is never run again either, so the guest memory goes.
  if (abandoned) {
    abandon_engine(uc);
  } else {
    unicorn().close(uc);
  }
  // Regions are unmapped only after the engine is closed or abandoned, so the emulator never holds
  // pointers into freed memory while it is still open.
  for (const Region& region : regions) munmap(region.host, region.size);
}

void EmulatedModule::Engine::on_block(uc_engine* uc, std::uint64_t address, std::uint32_t size, void* data) {
  auto* engine = static_cast<Engine*>(data);
  // note_code marks the pages of address and address + size - 1; a size of 0 would mark the page
  // before the block, so at least 1 is passed.
  engine->note_code(static_cast<std::uint32_t>(address), std::max(size, 1u));
  if (!engine->edges.empty()) {
    // Each block gets an id from its salted address; XOR with the previous id, shifted by one,
    // makes A→B and B→A land on different counters, and a block that loops to itself does not
    // always hit counter 0. The counters are bytes, so they wrap at 256; the empty check keeps the
    // modulo from dividing by zero.
    const std::uint32_t block = (static_cast<std::uint32_t>(address) ^ engine->edge_salt) * 0x9E3779B1u;
    ++engine->edges[(block ^ engine->previous_block) % engine->edges.size()];
    engine->previous_block = block >> 1;
  }
  // The limit is checked after each block is counted: with the default 50,000,000, a 20-byte loop
  // body is stopped on its 2,500,001st entry. The runaway flag makes emu_stop be requested only
  // once.
  engine->bytes_run += size;
  if (engine->bytes_run > engine->byte_limit && !engine->runaway) {
    engine->runaway = true;
    unicorn().emu_stop(uc);
  }
}

bool EmulatedModule::Engine::on_fault(uc_engine*, uc_mem_type type, std::uint64_t address, int size, std::int64_t,
                                      void* data) {
  // Returning false leaves the access unhandled, so the run ends with an error and call() reports
  // this text. Only reads and writes carry a size; a fetch gives just the address.
  const bool write = type == UC_MEM_WRITE_UNMAPPED || type == UC_MEM_WRITE_PROT;
  const bool fetch = type == UC_MEM_FETCH_UNMAPPED || type == UC_MEM_FETCH_PROT;
  static_cast<Engine*>(data)->fault = std::string(fetch   ? "it jumped to "
                                                  : write ? "it wrote "
                                                          : "it read ") +
                                      (fetch ? "" : std::to_string(size) + " bytes at ") +
                                      hex32(static_cast<std::uint32_t>(address)) + ", outside its memory";
  return false;
}

void EmulatedModule::Engine::on_interrupt(uc_engine* uc, std::uint32_t number, void* data) {
  auto* engine = static_cast<Engine*>(data);
  std::uint32_t eip = 0, esp = 0;
  // The hook runs after int3 has executed, so EIP is one past the int3 byte and eip - 1 is its
  // address.
  unicorn().reg_read(uc, UC_X86_REG_EIP, &eip);
  unicorn().reg_read(uc, UC_X86_REG_ESP, &esp);
  if (eip - 1 == engine->stub_stop) {
    engine->finished = true;
    unicorn().emu_stop(uc);
    return;
  }
  // Unsigned arithmetic: below TRAPS the slot wraps to a huge value, and the checks below reject
  // it. Example: eip 0x10011 gives eip - 1 = 0x10010, slot 2, remainder 0, so traps[2] runs.
  const std::uint32_t slot = (eip - 1 - TRAPS) / TRAP_SLOT;
  if (number != 3 || eip - 1 < TRAPS || slot >= engine->traps.size() || (eip - 1 - TRAPS) % TRAP_SLOT != 0) {
    engine->failure = "the module raised interrupt " + std::to_string(number) + " at " + hex32(eip);
    unicorn().emu_stop(uc);
    return;
  }
  try {
    // ESP still points at the guest caller's return address, so a body finds its arguments from
    // esp + 4. Emulation then resumes at the ret or ret imm16 after the int3, returning to the
    // caller with EAX set.
    std::uint32_t eax = engine->traps[slot].body(esp);
    unicorn().reg_write(uc, UC_X86_REG_EAX, &eax);
  } catch (const std::exception& error) {
    // The host's own failures name the file already; the call names it once.
    std::string what = error.what();
    const std::string file = engine->owner->image_.label() + ": ";
    // compare is nonzero when the message is shorter than the prefix, so nothing is erased then.
    if (what.compare(0, file.size(), file) == 0) what.erase(0, file.size());
    engine->failure = what;
    unicorn().emu_stop(uc);
  }
}

EmulatedModule::EmulatedModule(const std::filesystem::path& path, GuestServices& services)
    : image_(PeImage::read_file(path)), services_(services), engine_(std::make_unique<Engine>()) {
  engine_->owner = this;
  catch_emulator_aborts();
  // Every fail throws, so on any failure below engine_ is destroyed and its memory is released.
  if (unicorn().open(UC_ARCH_X86, UC_MODE_32, &engine_->uc) != UC_ERR_OK) fail("cannot start the x86 emulator");
  // The image is mapped later by map_image; the stack is mapped without execute permission.
  if (!engine_->map(HOST_AREA, HOST_AREA_SIZE, UC_PROT_ALL) || !engine_->map(HEAP, HEAP_SIZE, UC_PROT_ALL) ||
      !engine_->map(STACK, STACK_SIZE, UC_PROT_READ | UC_PROT_WRITE)) {
    fail("cannot map the guest's memory");
  }
  heap_next_ = HEAP;
  // A begin of 1 above an end of 0 makes each hook cover every address.
  if (unicorn().hook_add(engine_->uc, &engine_->trap_hook, UC_HOOK_INTR, reinterpret_cast<void*>(&Engine::on_interrupt),
                         engine_.get(), 1, 0) != UC_ERR_OK) {
    fail("cannot hook the emulator's interrupts");
  }
  if (unicorn().hook_add(engine_->uc, &engine_->block_hook, UC_HOOK_BLOCK, reinterpret_cast<void*>(&Engine::on_block),
                         engine_.get(), 1, 0) != UC_ERR_OK) {
    fail("cannot hook the emulator's blocks");
  }
  if (unicorn().hook_add(engine_->uc, &engine_->fault_hook, UC_HOOK_MEM_INVALID,
                         reinterpret_cast<void*>(&Engine::on_fault), engine_.get(), 1, 0) != UC_ERR_OK) {
    fail("cannot hook the emulator's memory faults");
  }
  // The order matters: the call stub and segments come first, map_image adds the import traps
  // after the services table, and start needs both to run the entry point through call().
  build_environment();
  map_image();
  start();
}

EmulatedModule::~EmulatedModule() = default;

bool EmulatedModule::given_up() const { return engine_->abandoned; }

void EmulatedModule::fail(const std::string& what) const { image_.fail(what); }

std::uint32_t EmulatedModule::export_address(const std::string& name) const {
  const PeExport* found = image_.find_export(name);
  if (found == nullptr) fail("exports no " + name);
  // Valid only once map_image has set base_.
  return base_ + found->rva;
}

void EmulatedModule::read(std::uint32_t address, void* out, std::size_t size) const {
  if (engine_->abandoned) fail("its emulator was given up after a fatal error");
  // The fast path copies straight from host memory; a range crossing two regions or outside all of
  // them falls through to the emulator, which fails for unmapped addresses.
  if (const std::uint8_t* host = engine_->host_at(address, size)) {
    std::memcpy(out, host, size);
    return;
  }
  if (unicorn().mem_read(engine_->uc, address, out, size) != UC_ERR_OK) {
    fail("the host read " + std::to_string(size) + " bytes at " + hex32(address) + ", outside the module's memory");
  }
}

void EmulatedModule::write(std::uint32_t address, const void* data, std::size_t size) {
  if (engine_->abandoned) fail("its emulator was given up after a fatal error");
  // A zero-size write skips the fast path, so runs_code is never given an empty range.
  if (std::uint8_t* host = engine_->host_at(address, size); host != nullptr && size != 0) {
    std::memcpy(host, data, size);
    // Over code the guest ran: the emulator's translations of it go (all of
    // them; this is rare: code the host placed, overwritten).
    if (engine_->runs_code(address, size) && !engine_->forget_code(address, size))
      fail("cannot drop the emulator's translated code");
    return;
  }
  if (unicorn().mem_write(engine_->uc, address, data, size) != UC_ERR_OK) {
    fail("the host wrote " + std::to_string(size) + " bytes at " + hex32(address) + ", outside the module's memory");
  }
}

// No abandoned check here: the pointer stays valid because regions are unmapped only when the
// engine is destroyed.
const std::uint8_t* EmulatedModule::view(std::uint32_t address, std::size_t size) const {
  const std::uint8_t* host = engine_->host_at(address, size);
  if (host == nullptr) {
    fail("the host viewed " + std::to_string(size) + " bytes at " + hex32(address) + ", outside the module's memory");
  }
  return host;
}

std::uint32_t EmulatedModule::u32(std::uint32_t address) const {
  std::uint32_t value = 0;
  read(address, &value, 4);
  return value;
}

double EmulatedModule::f64(std::uint32_t address) const {
  double value = 0;
  read(address, &value, 8);
  return value;
}

std::string EmulatedModule::c_string(std::uint32_t address, std::size_t max) const {
  if (engine_->abandoned) fail("its emulator was given up after a fatal error");
  std::string text;
  // With max reached and no NUL found, the text is returned unterminated at max characters; max 0
  // gives an empty string.
  while (text.size() < max) {
    // Up to the end of the mapped range the text starts in, or a byte at a
    // time where none is (read() then fails, naming the address).
    std::size_t want = 1;
    // The region holding address sets how many bytes can be scanned in place, capped by the
    // characters still wanted.
    for (const Engine::Region& region : engine_->regions) {
      if (address - region.begin < region.size) want = region.size - (address - region.begin);
    }
    want = std::min(want, max - text.size());
    char byte = 0;
    const char* chunk = &byte;
    if (const std::uint8_t* host = engine_->host_at(address, want)) {
      chunk = reinterpret_cast<const char*>(host);
    } else {
      // Example: text at 0x004FFFFE scans 2 bytes to the heap's end; with no NUL, address moves to
      // 0x00500000, which is unmapped, so this read fails.
      want = 1;
      read(address, &byte, 1);
    }
    const char* end = static_cast<const char*>(std::memchr(chunk, '\0', want));
    if (end != nullptr) {
      text.append(chunk, static_cast<std::size_t>(end - chunk));
      return text;
    }
    text.append(chunk, want);
    address += static_cast<std::uint32_t>(want);
  }
  return text;
}

std::uint32_t EmulatedModule::allocate(std::uint32_t size) {
  // A bump allocator: each block keeps its size in the word before it.
  const std::uint32_t rounded = (size + 15u) & ~7u;
  // The size check comes first because a size near 4 GB would wrap rounded to a small value.
  if (size > HEAP_SIZE || heap_next_ + rounded + 8 > HEAP + HEAP_SIZE) {
    fail("the module's heap of " + std::to_string(HEAP_SIZE) + " bytes is used up");
  }
  const std::uint32_t block = heap_next_ + 8;
  heap_next_ += rounded + 8;
  put_u32(block - 4, size);  // the heap starts zeroed and no block is used twice
  return block;
}

void EmulatedModule::count_edges(std::span<std::uint8_t> counters, std::uint32_t salt) {
  // The span refers to the caller's memory; it is used on every block until an empty span replaces
  // it.
  engine_->edges = counters;
  engine_->edge_salt = salt * 0x85EBCA6Bu;
}

std::size_t GuestState::bytes() const {
  std::size_t total = 0;
  // Guest memory only; the saved registers are not counted.
  for (const Range& range : ranges_) total += range.bytes.size();
  return total;
}

GuestState EmulatedModule::save_state() const {
  GuestState state;
  // Reads go through read(), so an abandoned engine fails here; a heap with nothing allocated
  // yields an empty range.
  auto keep = [&](std::uint32_t address, std::uint32_t size) {
    GuestState::Range& range = state.ranges_.emplace_back();
    range.address = address;
    range.bytes.resize(size);
    if (size != 0) read(address, range.bytes.data(), size);
  };
  // Whole pages of each writable section: all of them are the module's to
  // write. (map_image checked that every section lies inside the image.)
  const std::uint32_t image_size = (image_.image_size() + 0xFFFu) & ~0xFFFu;
  for (const PeSection& section : image_.sections()) {
    if ((section.characteristics & SECTION_WRITABLE) == 0) continue;
    const std::uint32_t size = std::max(section.virtual_size, section.raw_size);
    // Example: a section at RVA 0x2100 of 0x300 bytes keeps [0x2000, 0x3000). Two sections sharing
    // a page give overlapping ranges holding the same bytes.
    const std::uint32_t begin = section.virtual_address & ~0xFFFu;
    const std::uint32_t end = std::min<std::uint32_t>(image_size, (section.virtual_address + size + 0xFFFu) & ~0xFFFu);
    if (end > begin) keep(base_ + begin, end - begin);
  }
  keep(HEAP, heap_next_ - HEAP);
  keep(STACK, STACK_SIZE);
  // The host's data, thread and process blocks; not the code of the traps
  // and the call stub, whose translation the emulator keeps.
  keep(DATA, HOST_AREA + HOST_AREA_SIZE - DATA);
  uc_context* registers = nullptr;
  if (engine_->abandoned) fail("its emulator was given up after a fatal error");
  if (unicorn().context_alloc(engine_->uc, &registers) != UC_ERR_OK) fail("cannot keep the emulator's registers");
  // The shared pointer with its deleter lets copies of a state share one saved context, freed with
  // the last copy.
  state.registers_.reset(registers, [](uc_context* context) { unicorn().context_free(context); });
  if (unicorn().context_save(engine_->uc, registers) != UC_ERR_OK) fail("cannot keep the emulator's registers");
  state.heap_next_ = heap_next_;
  // The restored DATA bytes include the stub's control word and target, so the record of what they
  // hold must be restored with them.
  std::memcpy(state.call_words_, call_words_, sizeof call_words_);
  return state;
}

void EmulatedModule::restore_state(const GuestState& state) {
  if (!state.registers_) fail("restoring a state that was never kept");
  if (engine_->abandoned) fail("its emulator was given up after a fatal error");
  // Only the pages that differ are written: every write makes the emulator
  // look for translated code on the pages written, which costs far more
  // than reading them.
  constexpr std::size_t PAGE = 0x1000;
  std::uint8_t now[PAGE];
  for (const GuestState::Range& range : state.ranges_) {
    for (std::size_t at = 0; at < range.bytes.size(); at += PAGE) {
      // The last piece of a range may be shorter than a page.
      const std::size_t count = std::min(PAGE, range.bytes.size() - at);
      const auto address = range.address + static_cast<std::uint32_t>(at);
      read(address, now, count);
      // Writing through write() also drops translations of any guest code on the page.
      if (std::memcmp(now, range.bytes.data() + at, count) != 0) write(address, range.bytes.data() + at, count);
    }
  }
  // The heap allocated since goes back, zeroed as allocate() expects it.
  if (heap_next_ > state.heap_next_) {
    const std::vector<std::uint8_t> zeros(heap_next_ - state.heap_next_);
    write(state.heap_next_, zeros.data(), zeros.size());
  }
  heap_next_ = state.heap_next_;
  if (unicorn().context_restore(engine_->uc, state.registers_.get()) != UC_ERR_OK) {
    fail("cannot put back the emulator's registers");
  }
  std::memcpy(call_words_, state.call_words_, sizeof call_words_);
}

GuestResult EmulatedModule::call(std::uint32_t function, std::initializer_list<std::uint32_t> arguments) {
  // The return address, then the arguments from a 16-byte boundary, as a
  // caller that keeps the stack aligned leaves them: the module's code then
  // finds its 8-byte locals 8-byte aligned. (The emulator splits a
  // misaligned store into one store a byte, each taking its slow path: with
  // the arguments anywhere else the modules' updates took twice the time.)
  std::uint32_t stack[1 + 8];
  if (arguments.size() > std::size(stack) - 1) fail("a call with more than 8 arguments");
  stack[0] = engine_->stub_return;
  std::copy(arguments.begin(), arguments.end(), stack + 1);
  // Example with three arguments: 0x6FFF00 - 12 = 0x6FFEF4, masked to 0x6FFEF0, minus 4 gives
  // 0x6FFEEC for the return address, with the arguments from 0x6FFEF0.
  std::uint32_t esp = ((STACK_TOP - static_cast<std::uint32_t>(arguments.size()) * 4) & ~15u) - 4;
  write(esp, stack, (1 + arguments.size()) * 4);
  // fldcw reads the low 16 bits of the first word; jmp reads the second. Both are written only
  // when they differ from the last written, sparing a guest store per call.
  const std::uint32_t words[2] = {control_word_, function};
  if (std::memcmp(words, call_words_, sizeof words) != 0) {
    write(CALL_CONTROL_WORD, words, sizeof words);
    std::memcpy(call_words_, words, sizeof words);
  }
  std::uint32_t zero = 0;
  uc_engine* uc = engine_->uc;
  unicorn().reg_write(uc, UC_X86_REG_ESP, &esp);
  unicorn().reg_write(uc, UC_X86_REG_EBP, &zero);
  // Every per-call flag and counter is reset so the checks below see only this run.
  engine_->failure.clear();
  engine_->fault.clear();
  engine_->finished = false;
  engine_->runaway = false;
  engine_->bytes_run = 0;
  engine_->previous_block = 0;
  engine_->byte_limit = instruction_limit_;
  // Never reached: the call ends at the stub's trap.
  constexpr std::uint64_t NO_EXIT = 0xFFFFFFF0;
  uc_err error = UC_ERR_OK;
  if (!run_guarded(uc, CALL_STUB, NO_EXIT, error)) {
    // After this, given_up() is true and every read, write and state call fails.
    engine_->abandoned = true;
    fail("the call to " + hex32(function) +
         " met an instruction the x86 emulator cannot translate (it stopped with a fatal error); the module "
         "is stopped");
  }
  // Counted for every call that ran, including ones failed below.
  ++calls_;
  std::uint32_t eip = 0;
  unicorn().reg_read(uc, UC_X86_REG_EIP, &eip);
  // A trap's failure takes precedence over the emulator's error code; an unmapped access reports
  // the fault hook's text instead of the library's message.
  if (!engine_->failure.empty()) fail(engine_->failure + " (in the call to " + hex32(function) + ")");
  if (error != UC_ERR_OK) {
    fail("the call to " + hex32(function) + " stopped at " + hex32(eip) + ": " +
         (engine_->fault.empty() ? std::string(unicorn().strerror(error)) : engine_->fault));
  }
  if (!engine_->finished && !engine_->runaway) {
    std::uint8_t last = 0;
    // The read's result is not checked; if it fails, last stays 0 and the general message follows.
    unicorn().mem_read(uc, eip - 1, &last, 1);
    if (last == 0xF4) fail("the call to " + hex32(function) + " halted (hlt) at " + hex32(eip - 1));
    fail("the call to " + hex32(function) + " stopped at " + hex32(eip) + " without returning");
  }
  if (!engine_->finished) {
    fail("the call to " + hex32(function) + " ran more than " + std::to_string(instruction_limit_) +
         " bytes of instructions without returning and was stopped at " + hex32(eip));
  }
  GuestResult result;
  unicorn().reg_read(uc, UC_X86_REG_EAX, &result.eax);
  // The stub's fstp stored ST(0) at CALL_ST0 before its final int3.
  result.st0 = f64(CALL_ST0);
  return result;
}

}  // namespace panelhost
