// Loading an emulated module: the image mapped at our base with its
// relocations applied, its imports bound to host functions behind trap
// addresses, the host's environment (call stub, segments, thread and process
// blocks, the panel services table), and the library's entry point run.
#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "emu/emulated_engine.h"
#include "emu/unicorn_library.h"
#include "emu/windows_format.h"
#include "gauge.h"
#include "panel_services.h"
#include "runtime/host_error.h"

namespace panelhost {

using namespace guest;

namespace {

constexpr std::uint32_t DLL_PROCESS_ATTACH = 1;

// The most guest memory an image may take: a few times what our modules need
// (under 100 KB), and no more than 64 times its file (sections that are
// mostly zeros are fine, a 256 MB image from an 8 KB file is not).
constexpr std::uint32_t MAX_IMAGE_SIZE = 16u << 20;
constexpr std::uint32_t MAX_IMAGE_TO_FILE = 64;
// Memory functions copy through the host in pieces of this size, whatever
// length the module asks for.
constexpr std::uint32_t COPY_CHUNK = 0x10000;

// fninit; fldcw [CALL_CONTROL_WORD]; jmp [CALL_TARGET], and where the call
// returns to (its address on the stack, written by the host with the
// arguments): fstp qword [CALL_ST0]; int3 (the end of the call, where the
// trap hook stops the emulation). Stopping by trap rather than at an exit
// address keeps the emulator's translated code: it drops what it translated
// at an exit address after every run. EAX is read from the register: every
// guest store costs a slow path in the emulator, so the stub makes one.
struct CallStub {
  std::vector<std::uint8_t> code;
  std::uint32_t return_offset = 0;
};

CallStub call_stub() {
  CallStub stub;
  std::vector<std::uint8_t>& code = stub.code;
  auto address = [&](std::uint32_t value) {
    for (int i = 0; i < 4; ++i) code.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  };
  code = {0xDB, 0xE3, 0xD9, 0x2D};
  address(CALL_CONTROL_WORD);
  code.insert(code.end(), {0xFF, 0x25});
  address(CALL_TARGET);
  stub.return_offset = static_cast<std::uint32_t>(code.size());
  code.insert(code.end(), {0xDD, 0x1D});
  address(CALL_ST0);
  code.push_back(0xCC);
  return stub;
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
  const CallStub stub = call_stub();
  write(CALL_STUB, stub.code.data(), stub.code.size());
  engine_->stub_return = CALL_STUB + stub.return_offset;
  engine_->stub_stop = CALL_STUB + static_cast<std::uint32_t>(stub.code.size()) - 1;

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
  if (!engine_->map(base_, size, UC_PROT_ALL)) fail("cannot map the image");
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

}  // namespace panelhost
