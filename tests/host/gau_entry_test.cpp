// Every function a shipped .gau hands the host in its tables (module_init and
// module_deinit in Linkage; each gauge's seven routines and gauge callback;
// every element callback; every mouse handler) must be the x87 entry, not the
// plain function: read from the file's tables, each target is disassembled
// and must save the host's control word and load the module's before its
// first call, and load a control word again after that call before it
// returns.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "gau/pe_image.h"
#include "gauge.h"
#include "windows_modules.h"

namespace {

using hosttest::AUTOPILOT_GAU;
using hosttest::ENGINE_GAU;
using hosttest::FIXTURE_GAU;
using hosttest::WINDOWS;

using panelhost::PeImage;

// Field offsets of the 32-bit records (pinned by the static asserts of the
// 32-bit build in gauge.h).
constexpr std::uint32_t LINKAGE_INIT = 4;
constexpr std::uint32_t LINKAGE_DEINIT = 8;
constexpr std::uint32_t LINKAGE_GAUGES = 24;
constexpr std::uint32_t GAUGE_NAME = 4;
constexpr std::uint32_t GAUGE_ELEMENTS = 8;
constexpr std::uint32_t GAUGE_QUERY = 12;  // then the six other routines
constexpr std::uint32_t GAUGE_MOUSE_AREAS = 80;
constexpr std::uint32_t GAUGE_CALLBACK = 84;
constexpr std::uint32_t ELEMENT_NEXT = 40;
constexpr std::uint32_t AREA_SIZE = 44;
constexpr std::uint32_t AREA_HANDLER = 36;

const char* const ROUTINES[] = {"query", "install", "initialize", "update", "generate", "draw", "kill"};

struct TableEntry {
  std::string where;
  std::uint32_t rva;
};

// Every non-null function pointer in the module's tables.
std::vector<TableEntry> table_entries(const PeImage& image) {
  std::vector<TableEntry> out;
  auto add = [&](std::uint32_t field, const std::string& where) {
    if (auto target = image.pointer_at(field, where)) out.push_back({where, *target});
  };
  const std::uint32_t linkage = image.find_export("Linkage")->rva;
  add(linkage + LINKAGE_INIT, "module_init");
  add(linkage + LINKAGE_DEINIT, "module_deinit");
  for (std::uint32_t g = 0; g < MAX_MODULE_GAUGES; ++g) {
    auto gauge = image.pointer_at(linkage + LINKAGE_GAUGES + 4 * g, "Linkage");
    if (!gauge) break;
    const std::string name = image.string_at(*image.pointer_at(*gauge + GAUGE_NAME, "name"), 256, "name");
    for (std::uint32_t r = 0; r < 7; ++r) add(*gauge + GAUGE_QUERY + 4 * r, name + " " + ROUTINES[r]);
    add(*gauge + GAUGE_CALLBACK, name + " gauge callback");
    if (auto areas = image.pointer_at(*gauge + GAUGE_MOUSE_AREAS, "mouse areas")) {
      for (std::uint32_t a = 0; image.u32_at(*areas + a * AREA_SIZE, "mouse area") != AREA_END_LIST; ++a) {
        add(*areas + a * AREA_SIZE + AREA_HANDLER, name + " mouse area " + std::to_string(a + 1));
      }
    }
    std::vector<std::uint32_t> pending;
    std::set<std::uint32_t> seen;
    auto push_list = [&](std::optional<std::uint32_t> list) {
      for (std::uint32_t i = 0; list; ++i) {
        auto element = image.pointer_at(*list + 4 * i, "element list");
        if (!element) break;
        if (seen.insert(*element).second) pending.push_back(*element);
      }
    };
    push_list(image.pointer_at(*gauge + GAUGE_ELEMENTS, "elements"));
    while (!pending.empty()) {
      const std::uint32_t element = pending.back();
      pending.pop_back();
      const std::string where = name + " element at RVA " + panelhost::hex32(element);
      switch (image.u32_at(element, "element kind")) {
        case NEEDLE:
          add(element + 108, where + " (needle)");
          break;
        case STRING:
          add(element + 256, where + " (string)");
          break;
        case ICON:
          add(element + 120, where + " (icon)");
          break;
        case MOVING_IMAGE:
          add(element + 160, where + " (moving image x)");
          add(element + 164, where + " (moving image y)");
          break;
        default:
          break;
      }
      push_list(image.pointer_at(element + ELEMENT_NEXT, "next elements"));
    }
  }
  return out;
}

struct Instruction {
  std::uint32_t address;
  std::string mnemonic;
};

// The module's code as the mingw-w64 objdump decodes it.
std::vector<Instruction> disassemble(const std::string& path) {
  const std::string command = "i686-w64-mingw32-objdump -d --no-show-raw-insn '" + path + "'";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot run objdump");
  std::vector<Instruction> code;
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    // " 66a01000:\tfnstcw 0x14(%esp)"
    unsigned address = 0;
    char mnemonic[64];
    if (std::sscanf(line, " %x:\t%63s", &address, mnemonic) == 2) code.push_back({address, mnemonic});
  }
  pclose(pipe);
  return code;
}

// What is wrong with the code at `address` as an x87 entry, or "".
std::string entry_fault(const std::vector<Instruction>& code, const std::map<std::uint32_t, std::size_t>& index,
                        std::uint32_t address) {
  auto at = index.find(address);
  if (at == index.end()) return "does not start an instruction";
  enum { SAVE, LOAD, CALL, RESTORE, RETURN } step = SAVE;
  for (std::size_t i = at->second; i < code.size() && i < at->second + 64; ++i) {
    const std::string& op = code[i].mnemonic;
    const bool leaves = op.rfind("ret", 0) == 0 || op.rfind("jmp", 0) == 0;
    switch (step) {
      case SAVE:
        if (op == "fnstcw")
          step = LOAD;
        else if (op == "call" || leaves)
          return "reaches " + op + " without saving the host's control word";
        break;
      case LOAD:
        if (op == "fldcw")
          step = CALL;
        else if (op == "call" || leaves)
          return "reaches " + op + " without loading the module's control word";
        break;
      case CALL:
        if (op == "call")
          step = RESTORE;
        else if (leaves)
          return "returns without calling the function";
        break;
      case RESTORE:
        if (op == "fldcw")
          step = RETURN;
        else if (op == "call" || leaves)
          return "reaches " + op + " without loading the host's control word again";
        break;
      case RETURN:
        if (op.rfind("ret", 0) == 0) return "";
        if (op == "call" || op.rfind("jmp", 0) == 0) return "reaches " + op + " after restoring";
        break;
    }
  }
  return "does not return within 64 instructions";
}

// Each table entry's fault, or "" where it is a proper x87 entry.
std::map<std::string, std::string> entry_faults(const std::string& path) {
  const PeImage image = PeImage::read_file(path);
  const std::vector<Instruction> code = disassemble(path);
  std::map<std::uint32_t, std::size_t> index;
  for (std::size_t i = 0; i < code.size(); ++i) index.emplace(code[i].address, i);
  std::map<std::string, std::string> faults;
  for (const TableEntry& entry : table_entries(image)) {
    faults[entry.where + " at " + panelhost::hex32(image.image_base() + entry.rva)] =
        entry_fault(code, index, image.image_base() + entry.rva);
  }
  return faults;
}

// How many entries of each kind, by the words in their names.
std::map<std::string, std::size_t> kinds(const std::map<std::string, std::string>& faults) {
  std::map<std::string, std::size_t> count;
  for (const auto& entry : faults) {
    for (const char* kind :
         {"module_init", "module_deinit", " query", " kill", " gauge callback", " mouse area ", " element at "}) {
      if (entry.first.find(kind) != std::string::npos) ++count[kind];
    }
  }
  return count;
}

TEST(GauEntries, EveryTableEntryOfTheShippedModulesIsTheX87Entry) {
  SKIP_UNLESS_BUILT(ENGINE_GAU, AUTOPILOT_GAU);
  std::map<std::string, std::size_t> found;
  for (const std::string& gau : {ENGINE_GAU, AUTOPILOT_GAU}) {
    SCOPED_TRACE(gau);
    const auto faults = entry_faults(gau);
    for (const auto& [where, fault] : faults) EXPECT_EQ(fault, "") << where;
    for (const auto& [kind, count] : kinds(faults)) found[kind] += count;
    std::printf("[ checked  ] %zu table entries of %s\n", faults.size(), gau.c_str());
  }
  // Every kind of entry was found and looked at (the autopilot's gauges have
  // no routines and no gauge callbacks; the engine's have both).
  EXPECT_EQ(found.size(), 7u);
}

TEST(GauEntries, AModuleWhoseTablesNameThePlainFunctionsIsCaught) {
  SKIP_UNLESS_BUILT(FIXTURE_GAU);
  // The test fixture's tables name its functions directly, as a module
  // that bypassed the entry would.
  const auto faults = entry_faults(FIXTURE_GAU);
  for (const auto& [where, fault] : faults) EXPECT_NE(fault, "") << where;
  EXPECT_EQ(kinds(faults).size(), 7u);
}

}  // namespace
