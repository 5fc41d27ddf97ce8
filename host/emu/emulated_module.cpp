#include "emu/emulated_module.h"

#include <dlfcn.h>
#include <setjmp.h>
#include <signal.h>
#include <unistd.h>
#include <unicorn/unicorn.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

#include "emu/windows_format.h"
#include "gauge.h"
#include "panel_services.h"
#include "runtime/host_error.h"

namespace panelhost {

namespace {

// The x86 emulator's library, loaded with the first emulated module: a panel
// of native modules never loads it. It is large: with it loaded at start,
// `panelhost --help` runs 20.5 M instructions, without it 3.9 M (callgrind),
// so every command that meets no .gau starts in a fifth of the work.
//
// It is loaded into a namespace of its own (dlmopen), with its own copy of
// the C library: the emulator allocates and frees a few small objects on
// every guest store (its check for self-modifying code), and in a build
// under AddressSanitizer those would otherwise go through the sanitizer's
// allocator, which records a stack trace for each: 11 us a guest store
// instead of 0.15 us. The emulator is not our code to check; the host's own
// allocations stay checked.
struct UnicornApi {
  decltype(&::uc_open) open = nullptr;
  decltype(&::uc_close) close = nullptr;
  decltype(&::uc_mem_map) mem_map = nullptr;
  decltype(&::uc_mem_read) mem_read = nullptr;
  decltype(&::uc_mem_write) mem_write = nullptr;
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

const UnicornApi& unicorn() {
  static const UnicornApi api = [] {
    void* library = nullptr;
    for (const char* name : {"libunicorn.so.2", "libunicorn.so"}) {
      if (library == nullptr) library = dlmopen(LM_ID_NEWLM, name, RTLD_NOW | RTLD_LOCAL);
    }
    if (library == nullptr) {
      const char* why = dlerror();
      throw HostError(std::string("cannot load the x86 emulator (libunicorn.so.2): ") + (why != nullptr ? why : "?"));
    }
    UnicornApi loaded;
    const auto find = [library](auto& function, const char* symbol) {
      void* address = dlsym(library, symbol);
      if (address == nullptr) throw HostError(std::string("the x86 emulator's library has no ") + symbol);
      function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(address);
    };
    find(loaded.open, "uc_open");
    find(loaded.close, "uc_close");
    find(loaded.mem_map, "uc_mem_map");
    find(loaded.mem_read, "uc_mem_read");
    find(loaded.mem_write, "uc_mem_write");
    find(loaded.reg_read, "uc_reg_read");
    find(loaded.reg_write, "uc_reg_write");
    find(loaded.hook_add, "uc_hook_add");
    find(loaded.emu_start, "uc_emu_start");
    find(loaded.emu_stop, "uc_emu_stop");
    find(loaded.strerror, "uc_strerror");
    find(loaded.context_alloc, "uc_context_alloc");
    find(loaded.context_free, "uc_context_free");
    find(loaded.context_save, "uc_context_save");
    find(loaded.context_restore, "uc_context_restore");
    return loaded;
  }();
  return api;
}

// The emulator's library ends the whole process (abort, after writing its
// source file's name to descriptor 2) on a few encodings it cannot
// translate: `ff /3` and `ff /5` with a register operand, under any prefix (a
// sweep of every `ff xx` and `0f xx` form, bare and behind 66, 67, f2 and f3,
// found no other). Its translation cannot be watched from outside, so the
// abort itself is caught: while guest code runs, SIGABRT on this thread jumps
// back to the call, the library's words are ended with a newline so the
// host's own line stands alone, and the engine is given up (never touched
// again). Aborts anywhere else go on as before.
thread_local sigjmp_buf* abort_landing = nullptr;
struct sigaction abort_before {};

void on_abort(int signal) {
  if (sigjmp_buf* landing = abort_landing) {
    abort_landing = nullptr;
    siglongjmp(*landing, 1);
  }
  sigaction(SIGABRT, &abort_before, nullptr);
  raise(signal);
}

void catch_emulator_aborts() {
  static const bool installed = [] {
    struct sigaction action {};
    action.sa_handler = &on_abort;
    sigemptyset(&action.sa_mask);
    return sigaction(SIGABRT, &action, &abort_before) == 0;
  }();
  if (!installed) throw HostError("cannot watch the x86 emulator for a fatal error (sigaction)");
}

// Engines given up after their library aborted in them: their state is
// unknown, so they are neither used nor closed, only kept (in a list that is
// itself never destroyed, so they stay reachable to the end of the process).
std::vector<uc_engine*>& abandoned_engines() {
  static auto* engines = new std::vector<uc_engine*>;
  return *engines;
}

// Runs guest code from `begin`; false when the library aborted in it.
bool run_guarded(uc_engine* uc, std::uint64_t begin, std::uint64_t until, uc_err& error) {
  sigjmp_buf landing;
  if (sigsetjmp(landing, 0) != 0) {
    [[maybe_unused]] const ssize_t ended = ::write(2, "\n", 1);
    sigset_t abort_signal;
    sigemptyset(&abort_signal);
    sigaddset(&abort_signal, SIGABRT);
    pthread_sigmask(SIG_UNBLOCK, &abort_signal, nullptr);
    return false;
  }
  abort_landing = &landing;
  error = unicorn().emu_start(uc, begin, until, 0, 0);
  abort_landing = nullptr;
  return true;
}

}  // namespace

namespace {

// Guest address map. The image goes well away from its preferred base, so
// every one of its relocations is applied.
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
constexpr std::uint32_t CALL_EAX = DATA + 0x8;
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

constexpr std::uint32_t DLL_PROCESS_ATTACH = 1;

// The most guest memory an image may take: a few times what our modules need
// (under 100 KB), and no more than 64 times its file (sections that are
// mostly zeros are fine, a 256 MB image from an 8 KB file is not).
constexpr std::uint32_t MAX_IMAGE_SIZE = 16u << 20;
constexpr std::uint32_t MAX_IMAGE_TO_FILE = 64;
// Memory functions copy through the host in pieces of this size, whatever
// length the module asks for.
constexpr std::uint32_t COPY_CHUNK = 0x10000;

// fninit; fldcw [CALL_CONTROL_WORD]; call [CALL_TARGET]; mov [CALL_EAX], eax;
// fstp qword [CALL_ST0]; int3 (the end of the call, where the trap hook stops
// the emulation). Stopping by trap rather than at an exit address keeps the
// emulator's translated code: it drops what it translated at an exit address
// after every run.
std::vector<std::uint8_t> call_stub() {
  std::vector<std::uint8_t> code = {0xDB, 0xE3, 0xD9, 0x2D};
  auto address = [&](std::uint32_t value) {
    for (int i = 0; i < 4; ++i) code.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  };
  address(CALL_CONTROL_WORD);
  code.insert(code.end(), {0xFF, 0x15});
  address(CALL_TARGET);
  code.push_back(0xA3);
  address(CALL_EAX);
  code.insert(code.end(), {0xDD, 0x1D});
  address(CALL_ST0);
  code.push_back(0xCC);
  return code;
}

std::uint64_t segment_descriptor(std::uint32_t base, std::uint32_t limit_pages, std::uint8_t access) {
  std::uint64_t d = limit_pages & 0xFFFF;
  d |= std::uint64_t{base & 0xFFFFFF} << 16;
  d |= std::uint64_t{access} << 40;
  d |= std::uint64_t{(limit_pages >> 16) & 0xF} << 48;
  d |= std::uint64_t{0xC} << 52;  // 4 KB granularity, 32-bit
  d |= std::uint64_t{base >> 24} << 56;
  return d;
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

struct EmulatedModule::Engine {
  uc_engine* uc = nullptr;
  uc_hook trap_hook{};
  EmulatedModule* owner = nullptr;
  struct Trap {
    std::string name;
    std::function<std::uint32_t(std::uint32_t)> body;
  };
  std::vector<Trap> traps;
  std::string failure;          // set by a trap that stops the call
  std::uint32_t stub_stop = 0;  // the int3 that ends every call
  bool finished = false;        // the call reached it
  // The bound on a call: instruction bytes run so far and at most. Every
  // instruction is at least one byte, so this bounds the instructions too.
  uc_hook block_hook{};
  std::uint64_t bytes_run = 0;
  std::uint64_t byte_limit = 0;
  bool runaway = false;

  // Block-to-block edges, for a coverage fuzzer (count_edges).
  std::span<std::uint8_t> edges;
  std::uint32_t edge_salt = 0;
  std::uint32_t previous_block = 0;

  static void on_block(uc_engine* uc, std::uint64_t address, std::uint32_t size, void* data) {
    auto* engine = static_cast<Engine*>(data);
    if (!engine->edges.empty()) {
      const std::uint32_t block = (static_cast<std::uint32_t>(address) ^ engine->edge_salt) * 0x9E3779B1u;
      ++engine->edges[(block ^ engine->previous_block) % engine->edges.size()];
      engine->previous_block = block >> 1;
    }
    engine->bytes_run += size;
    if (engine->bytes_run > engine->byte_limit && !engine->runaway) {
      engine->runaway = true;
      unicorn().emu_stop(uc);
    }
  }
  uc_hook fault_hook{};
  std::string fault;       // the last access outside guest memory
  bool abandoned = false;  // the library aborted in it: never touched again

  static bool on_fault(uc_engine*, uc_mem_type type, std::uint64_t address, int size, std::int64_t, void* data) {
    const bool write = type == UC_MEM_WRITE_UNMAPPED || type == UC_MEM_WRITE_PROT;
    const bool fetch = type == UC_MEM_FETCH_UNMAPPED || type == UC_MEM_FETCH_PROT;
    static_cast<Engine*>(data)->fault = std::string(fetch   ? "it jumped to "
                                                    : write ? "it wrote "
                                                            : "it read ") +
                                        (fetch ? "" : std::to_string(size) + " bytes at ") +
                                        hex32(static_cast<std::uint32_t>(address)) + ", outside its memory";
    return false;
  }

  ~Engine() {
    if (uc == nullptr) return;
    if (abandoned) {
      abandoned_engines().push_back(uc);
    } else {
      unicorn().close(uc);
    }
  }

  static void on_interrupt(uc_engine* uc, std::uint32_t number, void* data) {
    auto* engine = static_cast<Engine*>(data);
    std::uint32_t eip = 0, esp = 0;
    unicorn().reg_read(uc, UC_X86_REG_EIP, &eip);
    unicorn().reg_read(uc, UC_X86_REG_ESP, &esp);
    if (eip - 1 == engine->stub_stop) {
      engine->finished = true;
      unicorn().emu_stop(uc);
      return;
    }
    const std::uint32_t slot = (eip - 1 - TRAPS) / TRAP_SLOT;
    if (number != 3 || eip - 1 < TRAPS || slot >= engine->traps.size() || (eip - 1 - TRAPS) % TRAP_SLOT != 0) {
      engine->failure = "the module raised interrupt " + std::to_string(number) + " at " + hex32(eip);
      unicorn().emu_stop(uc);
      return;
    }
    try {
      std::uint32_t eax = engine->traps[slot].body(esp);
      unicorn().reg_write(uc, UC_X86_REG_EAX, &eax);
    } catch (const std::exception& error) {
      // The host's own failures name the file already; the call names it once.
      std::string what = error.what();
      const std::string file = engine->owner->image_.label() + ": ";
      if (what.compare(0, file.size(), file) == 0) what.erase(0, file.size());
      engine->failure = what;
      unicorn().emu_stop(uc);
    }
  }
};

EmulatedModule::EmulatedModule(const std::filesystem::path& path, GuestServices& services)
    : image_(PeImage::read_file(path)), services_(services), engine_(std::make_unique<Engine>()) {
  engine_->owner = this;
  catch_emulator_aborts();
  if (unicorn().open(UC_ARCH_X86, UC_MODE_32, &engine_->uc) != UC_ERR_OK) fail("cannot start the x86 emulator");
  unicorn().mem_map(engine_->uc, HOST_AREA, HOST_AREA_SIZE, UC_PROT_ALL);
  unicorn().mem_map(engine_->uc, HEAP, HEAP_SIZE, UC_PROT_ALL);
  unicorn().mem_map(engine_->uc, STACK, STACK_SIZE, UC_PROT_READ | UC_PROT_WRITE);
  heap_next_ = HEAP;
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
  build_environment();
  map_image();
  start();
}

EmulatedModule::~EmulatedModule() = default;

void EmulatedModule::fail(const std::string& what) const { image_.fail(what); }

std::uint32_t EmulatedModule::export_address(const std::string& name) const {
  const PeExport* found = image_.find_export(name);
  if (found == nullptr) fail("exports no " + name);
  return base_ + found->rva;
}

void EmulatedModule::read(std::uint32_t address, void* out, std::size_t size) const {
  if (engine_->abandoned) fail("its emulator was given up after a fatal error");
  if (unicorn().mem_read(engine_->uc, address, out, size) != UC_ERR_OK) {
    fail("the host read " + std::to_string(size) + " bytes at " + hex32(address) + ", outside the module's memory");
  }
}

void EmulatedModule::write(std::uint32_t address, const void* data, std::size_t size) {
  if (engine_->abandoned) fail("its emulator was given up after a fatal error");
  if (unicorn().mem_write(engine_->uc, address, data, size) != UC_ERR_OK) {
    fail("the host wrote " + std::to_string(size) + " bytes at " + hex32(address) + ", outside the module's memory");
  }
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
  std::string text;
  char chunk[64];
  while (text.size() < max) {
    std::size_t want = std::min<std::size_t>(sizeof chunk, max - text.size());
    if (engine_->abandoned || unicorn().mem_read(engine_->uc, address, chunk, want) != UC_ERR_OK) {
      // The text may end just before unmapped memory: go a byte at a time.
      want = 1;
      read(address, chunk, 1);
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
  if (size > HEAP_SIZE || heap_next_ + rounded + 8 > HEAP + HEAP_SIZE) {
    fail("the module's heap of " + std::to_string(HEAP_SIZE) + " bytes is used up");
  }
  const std::uint32_t block = heap_next_ + 8;
  heap_next_ += rounded + 8;
  put_u32(block - 4, size);  // the heap starts zeroed and no block is used twice
  return block;
}

void EmulatedModule::count_edges(std::span<std::uint8_t> counters, std::uint32_t salt) {
  engine_->edges = counters;
  engine_->edge_salt = salt * 0x85EBCA6Bu;
}

std::size_t GuestState::bytes() const {
  std::size_t total = 0;
  for (const Range& range : ranges_) total += range.bytes.size();
  return total;
}

GuestState EmulatedModule::save_state() const {
  GuestState state;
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
  state.registers_.reset(registers, [](uc_context* context) { unicorn().context_free(context); });
  if (unicorn().context_save(engine_->uc, registers) != UC_ERR_OK) fail("cannot keep the emulator's registers");
  state.heap_next_ = heap_next_;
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
      const std::size_t count = std::min(PAGE, range.bytes.size() - at);
      const auto address = range.address + static_cast<std::uint32_t>(at);
      read(address, now, count);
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

std::uint32_t EmulatedModule::add_trap(std::string name, unsigned stack_bytes,
                                       std::function<std::uint32_t(std::uint32_t esp)> body) {
  if (engine_->traps.size() >= TRAP_SLOTS) fail("too many host functions");
  const std::uint32_t address = TRAPS + static_cast<std::uint32_t>(engine_->traps.size()) * TRAP_SLOT;
  // int3, then ret or ret imm16 for a function that pops its arguments.
  std::uint8_t code[TRAP_SLOT] = {0xCC, 0xC3, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90};
  if (stack_bytes != 0) {
    code[1] = 0xC2;
    code[2] = static_cast<std::uint8_t>(stack_bytes & 0xFF);
    code[3] = static_cast<std::uint8_t>(stack_bytes >> 8);
  }
  write(address, code, sizeof code);
  engine_->traps.push_back({std::move(name), std::move(body)});
  return address;
}

void EmulatedModule::build_environment() {
  const auto stub = call_stub();
  write(CALL_STUB, stub.data(), stub.size());
  engine_->stub_stop = CALL_STUB + static_cast<std::uint32_t>(stub.size()) - 1;

  // Flat code and data segments, and FS on the thread block.
  const std::uint64_t descriptors[] = {0, segment_descriptor(0, 0xFFFFF, 0x9A), segment_descriptor(0, 0xFFFFF, 0x92),
                                       segment_descriptor(TEB, 0, 0x92)};
  write(GDT, descriptors, sizeof descriptors);
  uc_x86_mmr gdtr{};
  gdtr.base = GDT;
  gdtr.limit = sizeof descriptors - 1;
  bool ok = unicorn().reg_write(engine_->uc, UC_X86_REG_GDTR, &gdtr) == UC_ERR_OK;
  const std::uint32_t data = 2 << 3, fs = 3 << 3;
  for (int reg : {UC_X86_REG_SS, UC_X86_REG_DS, UC_X86_REG_ES, UC_X86_REG_GS}) {
    ok = ok && unicorn().reg_write(engine_->uc, reg, &data) == UC_ERR_OK;
  }
  ok = ok && unicorn().reg_write(engine_->uc, UC_X86_REG_FS, &fs) == UC_ERR_OK;
  if (!ok) fail("cannot set up the guest's segments");
  put_u32(TEB + 0x00, 0xFFFFFFFF);  // end of the exception-handler chain
  put_u32(TEB + 0x04, STACK + STACK_SIZE);
  put_u32(TEB + 0x08, STACK);
  put_u32(TEB + 0x18, TEB);
  put_u32(TEB + 0x30, PEB);

  // The services table: every entry a trap; the ones this host lacks stop
  // the call, naming the entry.
  for (unsigned entry = 0; entry < PANEL_SERVICE_ENTRIES; ++entry) {
    std::uint32_t address = 0;
    const bool two = entry == SERVICE_ELEMENT_LIST_INSTALL || entry == SERVICE_ELEMENT_LIST_GENERATE;
    if (is_element_list_service(entry)) {
      address = add_trap("element-list service", two ? 8 : 4, [this, entry, two](std::uint32_t esp) {
        return static_cast<std::uint32_t>(services_.element_list(entry, u32(esp + 4), two ? u32(esp + 8) : 0));
      });
    } else if (entry == SERVICE_TRIGGER_KEY_EVENT) {
      address = add_trap("trigger_key_event", 8, [this](std::uint32_t esp) {
        services_.trigger_key_event(u32(esp + 4), static_cast<std::int32_t>(u32(esp + 8)));
        return 1u;
      });
    } else if (entry == SERVICE_LOOKUP_VAR) {
      address = add_trap("lookup_var", 4, [this](std::uint32_t esp) {
        const std::uint32_t var = u32(esp + 4);
        put_f64(var + layout32::SourceVarAt::value, services_.lookup_var(u32(var + layout32::SourceVarAt::token)));
        return 1u;
      });
    } else {
      address = add_trap("panel service", 0, [entry](std::uint32_t) -> std::uint32_t {
        throw HostError("the module called panel service entry " + std::to_string(entry) +
                        ", which this host does not provide");
      });
    }
    put_u32(SERVICES + entry * 4, address);
  }
}

void EmulatedModule::map_image() {
  const std::uint32_t size = (image_.image_size() + 0xFFFu) & ~0xFFFu;
  const auto& file = image_.file_bytes();
  if (size == 0 || size > MAX_IMAGE_SIZE || size / MAX_IMAGE_TO_FILE > file.size()) {
    fail("its image size " + hex32(image_.image_size()) + " is more than this host maps for a file of " +
         std::to_string(file.size()) + " bytes (at most " + hex32(MAX_IMAGE_SIZE) + ", and " +
         std::to_string(MAX_IMAGE_TO_FILE) + " times the file)");
  }
  std::vector<std::uint8_t> memory(size);
  const std::uint32_t headers = std::min<std::uint32_t>(
      {image_.headers_size(), static_cast<std::uint32_t>(file.size()), static_cast<std::uint32_t>(memory.size())});
  std::copy_n(file.begin(), headers, memory.begin());
  for (const PeSection& section : image_.sections()) {
    const std::uint32_t held =
        std::min(section.raw_size, section.virtual_size == 0 ? section.raw_size : section.virtual_size);
    const std::uint64_t end = std::uint64_t{section.virtual_address} + std::max(held, section.virtual_size);
    if (end > size) fail("section '" + section.name + "' lies past the image's size " + hex32(size));
    std::copy_n(file.begin() + section.raw_offset, held, memory.begin() + section.virtual_address);
  }
  base_ = IMAGE_BASE;
  const std::uint32_t delta = base_ - image_.image_base();
  for (std::uint32_t rva : image_.relocations()) {
    if (std::uint64_t{rva} + 4 > size) fail("a relocation at RVA " + hex32(rva) + " lies past the image");
    std::uint32_t word;
    std::memcpy(&word, &memory[rva], 4);
    word += delta;
    std::memcpy(&memory[rva], &word, 4);
  }
  if (unicorn().mem_map(engine_->uc, base_, size, UC_PROT_ALL) != UC_ERR_OK) fail("cannot map the image");
  write(base_, memory.data(), memory.size());
  bind_imports();
}

void EmulatedModule::bind_imports() {
  using Body = std::function<std::uint32_t(std::uint32_t esp)>;
  struct HostFunction {
    unsigned stack_bytes;  // popped by a stdcall function; 0 for cdecl
    Body body;
  };
  auto arg = [this](std::uint32_t esp, int n) { return u32(esp + 4 + 4 * static_cast<std::uint32_t>(n)); };
  // In pieces, so a length of 4 GB costs the host no more than a short one
  // (the copy stops at the first piece outside guest memory).
  auto copy = [this](std::uint32_t to, std::uint32_t from, std::uint32_t n) {
    std::vector<std::uint8_t> bytes(std::min(n, COPY_CHUNK));
    for (std::uint32_t done = 0; done < n;) {
      const std::uint32_t piece = std::min(n - done, COPY_CHUNK);
      read(from + done, bytes.data(), piece);
      write(to + done, bytes.data(), piece);
      done += piece;
    }
  };
  // What our modules import: the two C library functions their texts are
  // copied with and the system's formatting. A module that imports anything
  // else is refused at load, naming the function.
  const std::map<std::string, std::map<std::string, HostFunction>> functions = {
      {"msvcrt.dll",
       {
           {"memcpy",
            {0,
             [arg, copy](std::uint32_t esp) {
               copy(arg(esp, 0), arg(esp, 1), arg(esp, 2));
               return arg(esp, 0);
             }}},
           {"strlen",
            {0,
             [this, arg](std::uint32_t esp) {
               return static_cast<std::uint32_t>(c_string(arg(esp, 0), HEAP_SIZE).size());
             }}},
       }},
      {"user32.dll",
       {
           {"wsprintfA",
            {0,
             [this, arg](std::uint32_t esp) {
               std::uint32_t next = esp + 12;
               const std::string text = windows_format(
                   c_string(arg(esp, 1), 4096), [&] { return u32((next += 4) - 4); },
                   [this](std::uint32_t address, std::size_t max, bool wide) {
                     if (!wide) return c_string(address, max);
                     std::string narrow;
                     for (std::uint16_t c = 0; narrow.size() < max; address += 2) {
                       read(address, &c, 2);
                       if (c == 0) break;
                       narrow += static_cast<char>(c < 0x100 ? c : '?');
                     }
                     return narrow;
                   });
               write(arg(esp, 0), text.c_str(), text.size() + 1);
               return static_cast<std::uint32_t>(text.size());
             }}},
       }},
  };
  for (const PeImport& import : image_.imports()) {
    const auto dll = functions.find(lower(import.dll));
    for (std::size_t k = 0; k < import.functions.size(); ++k) {
      const std::string& name = import.functions[k];
      const HostFunction* function = nullptr;
      if (dll != functions.end()) {
        if (auto it = dll->second.find(name); it != dll->second.end()) function = &it->second;
      }
      if (function == nullptr) fail("imports " + name + " from " + import.dll + ", which this host does not provide");
      const std::uint32_t address = add_trap(import.dll + "!" + name, function->stack_bytes, function->body);
      put_u32(base_ + import.address_table_rva + static_cast<std::uint32_t>(k) * 4, address);
    }
  }
}

void EmulatedModule::start() {
  // Our modules keep no thread-local data; a module that does would need
  // its TLS block and callbacks set up as Windows does, which this host
  // does not do.
  if (image_.tls_directory() != 0) fail("uses thread-local storage, which this host does not provide");
  if (image_.entry_point() != 0) {
    const GuestResult result = call(base_ + image_.entry_point(), {base_, DLL_PROCESS_ATTACH, 0});
    if (result.eax == 0) fail("the library's entry point refused to load it");
  }
  const std::uint32_t imports = export_address("ImportTable");
  if (u32(imports + layout32::ImportTableAt::first_id) != IMPORT_PANEL_SERVICES)
    fail("not a gauge module: its ImportTable asks for no panel services");
  put_u32(imports + layout32::ImportTableAt::first_pointer, SERVICES);
}

GuestResult EmulatedModule::call(std::uint32_t function, std::initializer_list<std::uint32_t> arguments) {
  std::uint32_t esp = STACK_TOP - static_cast<std::uint32_t>(arguments.size()) * 4;
  if (arguments.size() != 0) write(esp, arguments.begin(), arguments.size() * 4);
  const std::uint32_t words[2] = {control_word_, function};
  if (std::memcmp(words, call_words_, sizeof words) != 0) {
    write(CALL_CONTROL_WORD, words, sizeof words);
    std::memcpy(call_words_, words, sizeof words);
  }
  std::uint32_t zero = 0;
  uc_engine* uc = engine_->uc;
  unicorn().reg_write(uc, UC_X86_REG_ESP, &esp);
  unicorn().reg_write(uc, UC_X86_REG_EBP, &zero);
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
    engine_->abandoned = true;
    fail("the call to " + hex32(function) +
         " met an instruction the x86 emulator cannot translate (it stopped with a fatal error); the module "
         "is stopped");
  }
  ++calls_;
  std::uint32_t eip = 0;
  unicorn().reg_read(uc, UC_X86_REG_EIP, &eip);
  if (!engine_->failure.empty()) fail(engine_->failure + " (in the call to " + hex32(function) + ")");
  if (error != UC_ERR_OK) {
    fail("the call to " + hex32(function) + " stopped at " + hex32(eip) + ": " +
         (engine_->fault.empty() ? std::string(unicorn().strerror(error)) : engine_->fault));
  }
  if (!engine_->finished && !engine_->runaway) {
    std::uint8_t last = 0;
    unicorn().mem_read(uc, eip - 1, &last, 1);
    if (last == 0xF4) fail("the call to " + hex32(function) + " halted (hlt) at " + hex32(eip - 1));
    fail("the call to " + hex32(function) + " stopped at " + hex32(eip) + " without returning");
  }
  if (!engine_->finished) {
    fail("the call to " + hex32(function) + " ran more than " + std::to_string(instruction_limit_) +
         " bytes of instructions without returning and was stopped at " + hex32(eip));
  }
  GuestResult result;
  result.eax = u32(CALL_EAX);
  result.st0 = f64(CALL_ST0);
  return result;
}

}  // namespace panelhost
