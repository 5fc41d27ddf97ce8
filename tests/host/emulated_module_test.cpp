// The .gau run by emulation: start-up, calls with a chosen x87 control word,
// the bound on a runaway call, its state kept and put back, USER32's
// formatting rules, and a module whose imports this host cannot provide.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "emu/emulated_code.h"
#include "emu/emulated_module.h"
#include "emu/windows_format.h"
#include "runtime/panel.h"
#include "windows_modules.h"

namespace {

using hosttest::AUTOPILOT_GAU;
using hosttest::ENGINE_GAU;
using hosttest::WINDOWS;

using namespace panelhost;

struct RecordingServices : GuestServices {
  double lookup_var(std::uint32_t token) override {
    looked_up.push_back(token);
    return 0.0;
  }
  void trigger_key_event(std::uint32_t id, std::int32_t value) override { events.emplace_back(id, value); }
  std::int32_t element_list(unsigned, std::uint32_t, std::uint32_t) override { return 1; }
  std::vector<std::uint32_t> looked_up;
  std::vector<std::pair<std::uint32_t, std::int32_t>> events;
};

// Places machine code in guest memory and returns its address.
std::uint32_t place_code(EmulatedModule& module, const std::vector<std::uint8_t>& code) {
  const std::uint32_t at = module.allocate(static_cast<std::uint32_t>(code.size()));
  module.write(at, code.data(), code.size());
  return at;
}

TEST(EmulatedModule, StartsBothModulesAndBindsTheServicesTable) {
  SKIP_UNLESS_BUILT(ENGINE_GAU, AUTOPILOT_GAU);
  for (const std::string& path : {ENGINE_GAU, AUTOPILOT_GAU}) {
    SCOPED_TRACE(path);
    RecordingServices services;
    EmulatedModule module(path, services);
    const std::uint32_t linkage = module.export_address("Linkage");
    EXPECT_EQ(module.u32(linkage), MODULE_ID);
    // The first gauge's name is reached through a relocated pointer.
    const std::uint32_t first_gauge = module.u32(linkage + 24);
    ASSERT_NE(first_gauge, 0u);
    EXPECT_FALSE(module.c_string(module.u32(first_gauge + 4), 64).empty());
    const std::uint32_t imports = module.export_address("ImportTable");
    EXPECT_EQ(module.u32(imports), IMPORT_PANEL_SERVICES);
    EXPECT_NE(module.u32(imports + 4), 0u);
  }
}

TEST(EmulatedModule, EveryCallStartsWithTheChosenControlWord) {
  SKIP_UNLESS_BUILT(ENGINE_GAU);
  RecordingServices services;
  EmulatedModule module(ENGINE_GAU, services);
  // Leaves a wrong control word behind, so the next call must set its own.
  const std::uint32_t spoil =
      place_code(module, {0x6A, 0x00, 0xD9, 0x2C, 0x24, 0x58, 0xC3});  // push 0; fldcw; pop; ret
  // fnstcw [esp+4]; movzx eax, word [esp+4]; ret 4
  const std::uint32_t read_word =
      place_code(module, {0xD9, 0x7C, 0x24, 0x04, 0x0F, 0xB7, 0x44, 0x24, 0x04, 0xC2, 0x04, 0x00});
  for (std::uint16_t word : {CONTROL_WORD_DOUBLE, CONTROL_WORD_EXTENDED, CONTROL_WORD_SINGLE}) {
    module.set_control_word(word);
    module.call(spoil, {});
    EXPECT_EQ(module.call(read_word, {0}).eax, word);
  }
}

TEST(EmulatedModule, PrecisionOfTheControlWordReachesTheArithmetic) {
  SKIP_UNLESS_BUILT(ENGINE_GAU);
  RecordingServices services;
  EmulatedModule module(ENGINE_GAU, services);
  // fld1; fld qword [esp+4]; faddp; ret 8 — 1 + 2^-30 in ST(0), returned as a
  // 64-bit real by the caller after rounding to the precision in force.
  const std::uint32_t add = place_code(module, {0xD9, 0xE8, 0xDD, 0x44, 0x24, 0x04, 0xDE, 0xC1, 0xC2, 0x08, 0x00});
  double tiny = 0x1p-30;
  std::uint32_t words[2];
  std::memcpy(words, &tiny, 8);
  module.set_control_word(CONTROL_WORD_SINGLE);
  EXPECT_EQ(module.call(add, {words[0], words[1]}).st0, 1.0);
  module.set_control_word(CONTROL_WORD_DOUBLE);
  EXPECT_EQ(module.call(add, {words[0], words[1]}).st0, 1.0 + tiny);
}

TEST(EmulatedModule, ARunawayCallIsStopped) {
  SKIP_UNLESS_BUILT(ENGINE_GAU);
  RecordingServices services;
  EmulatedModule module(ENGINE_GAU, services);
  const std::uint32_t loop = place_code(module, {0xEB, 0xFE});  // jmp $
  module.set_instruction_limit(10000);
  try {
    module.call(loop, {});
    FAIL() << "the loop returned";
  } catch (const HostError& error) {
    EXPECT_NE(std::string(error.what()).find("ran more than 10000 bytes of instructions without returning"),
              std::string::npos)
        << error.what();
  }
  // The module still answers afterwards.
  const std::uint32_t answer = place_code(module, {0xB8, 0x2A, 0x00, 0x00, 0x00, 0xC3});  // mov eax, 42; ret
  EXPECT_EQ(module.call(answer, {}).eax, 42u);
}

// The host writing over code the guest ran, in one piece or a byte at a
// time, and the guest rewriting its own next instruction: each call runs the
// code as it now stands, not a translation of what was there before.
TEST(EmulatedModule, CodeRewrittenAfterItRanRunsAsRewritten) {
  SKIP_UNLESS_BUILT(ENGINE_GAU);
  RecordingServices services;
  EmulatedModule module(ENGINE_GAU, services);
  const std::uint32_t code = place_code(module, {0xB8, 0x07, 0x00, 0x00, 0x00, 0xC3});  // mov eax, 7; ret
  EXPECT_EQ(module.call(code, {}).eax, 7u);
  const std::uint8_t nine[] = {0xB8, 0x09, 0x00, 0x00, 0x00, 0xC3};
  module.write(code, nine, sizeof nine);
  EXPECT_EQ(module.call(code, {}).eax, 9u);
  const std::uint8_t eleven = 0x0B;
  module.write(code + 1, &eleven, 1);
  EXPECT_EQ(module.call(code, {}).eax, 11u);
  // call next; pop eax; mov byte [eax+5], ret (over the nop); nop; mov eax, 1; ret
  const std::uint32_t rewriting = place_code(
      module, {0xE8, 0x00, 0x00, 0x00, 0x00, 0x58, 0xC6, 0x40, 0x05, 0xC3, 0x90, 0xB8, 0x01, 0x00, 0x00, 0x00, 0xC3});
  EXPECT_EQ(module.call(rewriting, {}).eax, rewriting + 5) << "the rewritten ret did not end the call";
}

TEST(EmulatedModule, AFaultNamesTheAddress) {
  SKIP_UNLESS_BUILT(ENGINE_GAU);
  RecordingServices services;
  EmulatedModule module(ENGINE_GAU, services);
  const std::uint32_t wild = place_code(module, {0xC7, 0x05, 0x08, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0xC3});
  try {
    module.call(wild, {});
    FAIL() << "the wild write succeeded";
  } catch (const HostError& error) {
    EXPECT_NE(std::string(error.what()).find("wrote 4 bytes at 0x8"), std::string::npos) << error.what();
  }
}

TEST(EmulatedModule, RestoringTheStateUndoesMemoryRegistersAndHeap) {
  SKIP_UNLESS_BUILT(ENGINE_GAU);
  RecordingServices services;
  EmulatedModule module(ENGINE_GAU, services);
  const PeSection* data = nullptr;
  for (const PeSection& section : module.image().sections()) {
    if (section.name == ".data") data = &section;
  }
  ASSERT_NE(data, nullptr);
  ASSERT_NE(data->characteristics & SECTION_WRITABLE, 0u);
  const std::uint32_t word = module.base() + data->virtual_address + 16;
  const auto address = [](std::uint32_t value) {
    return std::vector<std::uint8_t>{static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                     static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
  };
  // mov eax, [esp+4]; mov [word], eax; mov ebx, eax; std; ret 4 — a write to
  // the module's data, a register and the direction flag left behind.
  std::vector<std::uint8_t> spoil_code = {0x8B, 0x44, 0x24, 0x04, 0xA3};
  const auto at = address(word);
  spoil_code.insert(spoil_code.end(), at.begin(), at.end());
  spoil_code.insert(spoil_code.end(), {0x89, 0xC3, 0xFD, 0xC2, 0x04, 0x00});
  const std::uint32_t spoil = place_code(module, spoil_code);
  const std::uint32_t read_ebx = place_code(module, {0x89, 0xD8, 0xC3});    // mov eax, ebx; ret
  const std::uint32_t read_flags = place_code(module, {0x9C, 0x58, 0xC3});  // pushfd; pop eax; ret
  constexpr std::uint32_t DIRECTION = 0x400;

  const std::uint32_t word_at_save = module.u32(word);
  const std::uint32_t ebx_at_save = module.call(read_ebx, {}).eax;
  const GuestState state = module.save_state();
  EXPECT_GT(state.bytes(), data->virtual_size);

  module.call(spoil, {0xC0FFEE11});
  const std::uint32_t block = module.allocate(16);
  module.put_u32(block, 0xFFFFFFFF);
  ASSERT_EQ(module.u32(word), 0xC0FFEE11u);
  ASSERT_EQ(module.call(read_ebx, {}).eax, 0xC0FFEE11u);
  ASSERT_NE(module.call(read_flags, {}).eax & DIRECTION, 0u);

  module.restore_state(state);
  EXPECT_EQ(module.u32(word), word_at_save);
  EXPECT_EQ(module.call(read_ebx, {}).eax, ebx_at_save);
  EXPECT_EQ(module.call(read_flags, {}).eax & DIRECTION, 0u);
  // The heap allocated since is given back zeroed.
  EXPECT_EQ(state.heap_end(), block - 8);
  EXPECT_EQ(module.allocate(16), block);
  EXPECT_EQ(module.u32(block), 0u);
  // Calls work as before, and the state can be put back again.
  module.call(spoil, {7});
  module.restore_state(state);
  EXPECT_EQ(module.u32(word), word_at_save);
}

// A copy of the engine module with one thing changed that this host does
// not provide, and the one line that refuses it.
struct UnprovidedFeature {
  const char* name;
  void (*apply)(std::vector<char>& bytes);
  const char* message;  // after "PATH: "
};

std::uint32_t file_u32(const std::vector<char>& bytes, std::size_t at) {
  std::uint32_t value = 0;
  std::memcpy(&value, &bytes.at(at + 3) - 3, 4);
  return value;
}

void set_file_u32(std::vector<char>& bytes, std::size_t at, std::uint32_t value) {
  std::memcpy(&bytes.at(at + 3) - 3, &value, 4);
}

const UnprovidedFeature UNPROVIDED[] = {
    // Its import of strlen asks for a function no host knows.
    {"import",
     [](std::vector<char>& bytes) {
       const std::string wanted = std::string("strlen") + '\0';
       auto at = std::search(bytes.begin(), bytes.end(), wanted.begin(), wanted.end());
       ASSERT_NE(at, bytes.end());
       at[5] = 'z';
     },
     "imports strlez from msvcrt.dll, which this host does not provide"},
    // Its TLS directory (data directory 9 of the PE32 optional header, which
    // starts 24 bytes past the PE signature; directories at +96) points at
    // its entry point's bytes, as a module with TLS callbacks would.
    {"thread-local storage",
     [](std::vector<char>& bytes) {
       const std::size_t optional = file_u32(bytes, 0x3C) + 24;
       set_file_u32(bytes, optional + 96 + 9 * 8, file_u32(bytes, optional + 16));
       set_file_u32(bytes, optional + 96 + 9 * 8 + 4, 24);
     },
     "uses thread-local storage, which this host does not provide"},
};

TEST(EmulatedModule, WhatTheHostLacksStopsLoadingInOneLine) {
  std::ifstream in(ENGINE_GAU, std::ios::binary);
  const std::vector<char> original{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  for (const UnprovidedFeature& damage : UNPROVIDED) {
    SCOPED_TRACE(damage.name);
    std::vector<char> bytes = original;
    damage.apply(bytes);
    const auto damaged =
        std::filesystem::temp_directory_path() / ("damaged_module_" + std::to_string(::getpid()) + ".gau");
    std::ofstream(damaged, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    RecordingServices services;
    try {
      EmulatedModule module(damaged, services);
      ADD_FAILURE() << "the module loaded";
    } catch (const HostError& error) {
      EXPECT_EQ(std::string(error.what()), damaged.string() + ": " + damage.message);
    }
    std::filesystem::remove(damaged);
  }
}

// Calls the element callbacks of a gauge in update order on the emulated
// module's records, with the slots read from the panel's variables, and
// compares each result and text with the native module's after one update.
void compare_first_update(const std::string& native_path, const std::string& gau_path, const std::string& gauge_name,
                          const std::map<std::uint32_t, double>& vars) {
  SCOPED_TRACE(gauge_name);
  Panel native;
  for (auto [token, value] : vars) native.set_var(token, value);
  const GaugeId placed = native.place(native.load_module(native_path), gauge_name);
  native.update();

  Panel host;
  for (auto [token, value] : vars) host.set_var(token, value);
  EmulatedCode code(gau_path, host);
  code.module_init();
  GaugeHeader* header = nullptr;
  for (GaugeHeader** g = code.linkage()->gauges; *g != nullptr; ++g) {
    if (gauge_name == (*g)->name) header = *g;
  }
  ASSERT_NE(header, nullptr);
  const auto order = element_tree(header);
  ASSERT_EQ(order.size(), native.elements(placed).size());
  std::size_t compared = 0;
  for (std::size_t i = 0; i < order.size(); ++i) {
    Element* element = order[i].first;
    const ElementView& expected = native.elements(placed)[i];
    std::vector<SourceVar*> slots;
    if (element->kind == NEEDLE) slots = {&element_as<NeedleElement>(element)->source_var};
    if (element->kind == ICON) slots = {&element_as<IconElement>(element)->source_var};
    if (element->kind == STRING) {
      for (SourceVar& slot : element_as<StringElement>(element)->source_vars) slots.push_back(&slot);
    }
    for (SourceVar* slot : slots) {
      if (slot->token != 0) slot->value = host.var(slot->token);
    }
    std::vector<char> text(element->kind == STRING ? element_as<StringElement>(element)->max_chars + 33 : 1, '\0');
    const double value = code.element_callback(element, false, text);
    if (element->kind == NEEDLE || element->kind == STRING || element->kind == ICON) {
      EXPECT_EQ(value, expected.value) << "element " << i;
      ++compared;
    }
    if (element->kind == STRING) {
      EXPECT_EQ(std::string(text.data()), expected.text) << "element " << i;
    }
  }
  EXPECT_GT(compared, 0u);
}

TEST(EmulatedCode, CallbacksGiveTheNativeResults) {
  SKIP_UNLESS_BUILT(ENGINE_GAU, AUTOPILOT_GAU);
  // Torque 0.57 (57 %), lit dials; propeller 2 at 1150.
  compare_first_update(ENGINE_PANEL_PATH, ENGINE_GAU, "torque1", {{0x275, 0.57}, {0x2F1, 30.0}});
  compare_first_update(ENGINE_PANEL_PATH, ENGINE_GAU, "proprpm2", {{0x2c4, 1150.0}, {0x2F1, 30.0}});
  compare_first_update(ENGINE_PANEL_PATH, ENGINE_GAU, "power.management", {{0x275, 0.57}});
  compare_first_update(AUTOPILOT_PANEL_PATH, AUTOPILOT_GAU, "Autopilot display", {});
}

// What USER32 writes for each format and argument.
TEST(WindowsFormat, FollowsTheWindowsRules) {
  struct Case {
    const char* format;
    std::vector<std::uint32_t> words;
    const char* expected;
  };
  const std::uint32_t minus_seven = static_cast<std::uint32_t>(-7);
  const Case cases[] = {
      {"%d", {42}, "42"},
      {"%d", {minus_seven}, "-7"},
      {"%d", {0x80000000u}, "-2147483648"},
      {"%u", {minus_seven}, "4294967289"},
      {"%ld", {minus_seven}, "-7"},
      {"%03d", {7}, "007"},
      {"%03d", {minus_seven}, "-07"},
      {"%3d", {7}, "  7"},
      {"%-4d|", {7}, "7   |"},
      {"%05d", {12345678}, "12345678"},
      {"%.3d", {7}, "007"},
      {"%x", {0xBEEF}, "beef"},
      {"%X", {0xBEEF}, "BEEF"},
      {"%#x", {0xBEEF}, "0xbeef"},
      {"%#X", {0}, "0"},
      {"%08X", {0xBEEF}, "0000BEEF"},
      {"%c%c", {'O', 'K'}, "OK"},
      {"%s", {1}, "TEXT"},
      {"%.2s", {1}, "TE"},
      {"%6s|", {1}, "  TEXT|"},
      {"%-6s|", {1}, "TEXT  |"},
      {"%s", {0}, "(null)"},
      {"100%%", {}, "100%"},
      {"%y", {}, "y"},
      {"%s %d", {1, 180}, "TEXT 180"},
  };
  for (const Case& c : cases) {
    std::size_t next = 0;
    const std::string out = windows_format(
        c.format, [&] { return next < c.words.size() ? c.words[next++] : 0u; },
        [](std::uint32_t, std::size_t max, bool) { return std::string("TEXT").substr(0, max); });
    EXPECT_EQ(out, c.expected) << c.format;
  }
}

TEST(WindowsFormat, StopsAt1024Characters) {
  const std::string out = windows_format(
      "%s%s", [] { return 1u; },
      [](std::uint32_t, std::size_t max, bool) { return std::string(std::min<std::size_t>(max, 700), 'a'); });
  EXPECT_EQ(out, std::string(1024, 'a'));
}

}  // namespace
