// Modules as an attacker would ship them: native code beside a downloaded
// panel, and .gau files that would abort, exhaust or outlive the host. Each
// case is the smallest change to a copy of the shipped module (or a few bytes
// of guest code) that showed the fault, and each must end in one
// "panelhost:" line, the host itself going on.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "artwork_fixture.h"
#include "command_output.h"
#include "emu/emulated_code.h"
#include "emu/emulated_module.h"
#include "emu/gau_loader.h"
#include "runtime/panel.h"
#include "runtime/host_error.h"
#include "windows_modules.h"

namespace {

namespace fs = std::filesystem;
using hosttest::ENGINE_GAU;
using hosttest::Output;
using namespace panelhost;

struct NoServices : GuestServices {
  double lookup_var(std::uint32_t) override { return 0.0; }
  void trigger_key_event(std::uint32_t, std::int32_t) override {}
  std::int32_t element_list(unsigned, std::uint32_t, std::uint32_t) override { return 0; }
};

std::vector<char> read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const fs::path& path, const std::vector<char>& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::uint32_t u32_at(const std::vector<char>& bytes, std::size_t at) {
  std::uint32_t value = 0;
  std::memcpy(&value, &bytes.at(at + 3) - 3, 4);
  return value;
}

void set_u32(std::vector<char>& bytes, std::size_t at, std::uint32_t value) {
  std::memcpy(&bytes.at(at + 3) - 3, &value, 4);
}

// The PE32 optional header's offset in the file.
std::size_t optional_header(const std::vector<char>& bytes) { return u32_at(bytes, 0x3C) + 24; }

// The file offset of an RVA, through the section table.
std::size_t file_offset(const std::vector<char>& bytes, std::uint32_t rva) {
  const std::size_t coff = u32_at(bytes, 0x3C) + 4;
  const unsigned sections = static_cast<unsigned char>(bytes.at(coff + 2));
  const std::size_t table =
      coff + 20 +
      (static_cast<unsigned char>(bytes.at(coff + 16)) | static_cast<unsigned char>(bytes.at(coff + 17)) << 8);
  for (unsigned s = 0; s < sections; ++s) {
    const std::size_t h = table + s * 40;
    const std::uint32_t va = u32_at(bytes, h + 12), raw_size = u32_at(bytes, h + 16), raw = u32_at(bytes, h + 20);
    if (rva >= va && rva < va + raw_size) return raw + (rva - va);
  }
  ADD_FAILURE() << "RVA " << rva << " is in no section";
  return 0;
}

// The library entry point's first bytes replaced.
void patch_entry(std::vector<char>& bytes, const std::vector<std::uint8_t>& code) {
  const std::size_t at = file_offset(bytes, u32_at(bytes, optional_header(bytes) + 16));
  std::copy(code.begin(), code.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

class HostileModule : public ::testing::Test {
 protected:
  HostileModule() : temp("panelhost_hostile_module") { unsetenv("PANELHOST_MODULE_PATH"); }
  fs::path root() const { return temp.path(); }
  fs::path gauges() const { return root() / "gauges"; }
  fs::path panel_cfg(const std::string& gauge_line) const {
    const fs::path path = root() / "panel" / "panel.cfg";
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "[Window00]\nsize_mm=200,200\ngauge00=" << gauge_line << ", 0, 0, 200, 200\n";
    return path;
  }
  // The engine module, changed by `damage`, as gauges/engine_panel.gau.
  fs::path damaged(void (*damage)(std::vector<char>&)) const {
    std::vector<char> bytes = read_bytes(ENGINE_GAU);
    damage(bytes);
    write_bytes(gauges() / "engine_panel.gau", bytes);
    return gauges() / "engine_panel.gau";
  }
  Output render(const fs::path& cfg, bool named) const {
    std::vector<std::string> args = {"render", "--panel", cfg.string(), "--out", (root() / "out.png").string()};
    if (named) args.insert(args.end(), {"--gauges", gauges().string()});
    return hosttest::run(args);
  }
  arttest::TempFolder temp;
};

TEST_F(HostileModule, NativeCodeBesideAPanelIsNeverLoaded) {
  const fs::path marker = root() / "marker";
  setenv("PANELHOST_TEST_MARKER", marker.c_str(), 1);
  fs::create_directories(gauges());
  fs::copy_file(FIXTURE_MARKER_PATH, gauges() / "evil.so");
  const fs::path cfg = panel_cfg("evil!g");
  const Output beside = render(cfg, false);
  EXPECT_EQ(beside.status, 1);
  EXPECT_EQ(beside.err, "panelhost: " + cfg.string() +
                            ":3: no module 'evil': " + (root() / "panel" / ".." / "gauges" / "evil.so").string() +
                            " is native code beside the panel, and native modules are loaded only from the folders "
                            "given with --gauges or PANELHOST_MODULE_PATH (beside a panel only evil.gau is used)\n");
  EXPECT_FALSE(fs::exists(marker)) << "the library beside the panel was loaded";
  // Named by the user, the same folder is trusted: the library loads (and,
  // being no gauge module, is refused after).
  EXPECT_EQ(render(cfg, true).status, 1);
  EXPECT_TRUE(fs::exists(marker));
  unsetenv("PANELHOST_TEST_MARKER");
}

TEST_F(HostileModule, AGauBesideAPanelRunsInTheEmulator) {
  SKIP_UNLESS_BUILT(ENGINE_GAU);
  fs::create_directories(gauges());
  fs::copy_file(ENGINE_GAU, gauges() / "engine_panel.gau");
  const Output result = render(panel_cfg("engine_panel!torque1"), false);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
}

// Each damaged module ends render in one line naming the file once.
struct Damage {
  const char* name;
  void (*apply)(std::vector<char>&);
  const char* message;          // in the line, after "<module path>: "
  const char* or_message = "";  // what the line may say instead, when not empty
};

// The emulator's library aborts the process on a few invalid encodings in its
// 2.0 releases (the host then gives up the module) and ends the run with an
// error in later ones: either way the call ends in the host's one line.
constexpr const char* CANNOT_TRANSLATE = "met an instruction the x86 emulator cannot translate";
constexpr const char* INVALID_INSTRUCTION = "Invalid instruction (UC_ERR_INSN_INVALID)";

const Damage DAMAGES[] = {
    // Encodings the emulator's library aborts the process on.
    {"ff d9 (far call through a register)",
     [](std::vector<char>& b) {
       patch_entry(b, {0xFF, 0xD9});
     },
     CANNOT_TRANSLATE, INVALID_INSTRUCTION},
    {"66 ff e9 (far jump through a register)",
     [](std::vector<char>& b) {
       patch_entry(b, {0x66, 0xFF, 0xE9});
     },
     CANNOT_TRANSLATE, INVALID_INSTRUCTION},
    {"hlt", [](std::vector<char>& b) { patch_entry(b, {0xF4}); }, "halted (hlt) at 0x"},
    // A 256 MB image from a file of a few KB.
    {"SizeOfImage", [](std::vector<char>& b) { set_u32(b, optional_header(b) + 56, 0x10000000); },
     "its image size 0x10000000 is more than this host maps"},
};

TEST_F(HostileModule, EachDamagedModuleEndsRenderInOneLine) {
  SKIP_UNLESS_BUILT(ENGINE_GAU);
  for (const Damage& damage : DAMAGES) {
    SCOPED_TRACE(damage.name);
    const fs::path module = damaged(damage.apply);
    const fs::path cfg = panel_cfg("engine_panel!torque1");
    // The process's own standard error, where the emulator's library would
    // write: a user sees only the host's line.
    testing::internal::CaptureStderr();
    const Output result = render(cfg, true);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "written beside the host's line";
    EXPECT_EQ(result.status, 1);
    const std::string start = "panelhost: " + cfg.string() + ":3: " + module.string() + ": ";
    EXPECT_EQ(result.err.rfind(start, 0), 0u) << result.err;
    EXPECT_TRUE(result.err.find(damage.message) != std::string::npos ||
                (*damage.or_message != '\0' && result.err.find(damage.or_message) != std::string::npos))
        << result.err;
    EXPECT_EQ(result.err.find(module.string()), result.err.rfind(module.string())) << "named twice: " << result.err;
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
  }
}

// Places machine code in guest memory and returns its address.
std::uint32_t place_code(EmulatedModule& module, const std::vector<std::uint8_t>& code) {
  const std::uint32_t at = module.allocate(static_cast<std::uint32_t>(code.size()));
  module.write(at, code.data(), code.size());
  return at;
}

TEST(HostileGuestCode, AnEncodingTheEmulatorCannotRunStopsOnlyItsModule) {
  SKIP_UNLESS_BUILT(ENGINE_GAU);
  NoServices services;
  for (int round = 0; round < 2; ++round) {  // the host survives it more than once
    EmulatedModule module(ENGINE_GAU, services);
    const std::uint32_t bad = place_code(module, {0xFF, 0xD9, 0xC3});  // call far ecx
    bool aborted = false;
    try {
      module.call(bad, {});
      ADD_FAILURE() << "the call returned";
    } catch (const HostError& error) {
      const std::string what = error.what();
      aborted = what.find(CANNOT_TRANSLATE) != std::string::npos;
      EXPECT_TRUE(aborted || what.find(INVALID_INSTRUCTION) != std::string::npos) << what;
    }
    // A library that aborted leaves its engine unusable, and the module is
    // stopped for good; one that returned an error leaves it answering.
    if (aborted) {
      EXPECT_THROW(module.u32(module.base()), HostError);
    } else {
      EXPECT_EQ(module.call(place_code(module, {0xB8, 0x05, 0x00, 0x00, 0x00, 0xC3}), {}).eax, 5u);
    }
    EmulatedModule other(ENGINE_GAU, services);
    EXPECT_EQ(other.call(place_code(other, {0xB8, 0x07, 0x00, 0x00, 0x00, 0xC3}), {}).eax, 7u);
  }
}

TEST(HostileGuestCode, MemcpyOfFourGigabytesStopsAtTheEndOfGuestMemory) {
  SKIP_UNLESS_BUILT(ENGINE_GAU);
  NoServices services;
  EmulatedModule module(ENGINE_GAU, services);
  std::uint32_t memcpy_slot = 0;
  for (const PeImport& import : module.image().imports()) {
    for (std::size_t k = 0; k < import.functions.size(); ++k) {
      if (import.functions[k] == "memcpy") {
        memcpy_slot = module.base() + import.address_table_rva + static_cast<std::uint32_t>(k) * 4;
      }
    }
  }
  ASSERT_NE(memcpy_slot, 0u);
  const std::uint32_t block = module.allocate(16);
  // push -1; push block; push block+8; call [slot]; add esp, 12; ret
  std::vector<std::uint8_t> code = {0x6A, 0xFF, 0x68};
  for (std::uint32_t word : {block, block + 8}) {
    for (int i = 0; i < 4; ++i) code.push_back(static_cast<std::uint8_t>(word >> (8 * i)));
    if (word == block) code.push_back(0x68);
  }
  code.insert(code.end(), {0xFF, 0x15});
  for (int i = 0; i < 4; ++i) code.push_back(static_cast<std::uint8_t>(memcpy_slot >> (8 * i)));
  code.insert(code.end(), {0x83, 0xC4, 0x0C, 0xC3});
  try {
    module.call(place_code(module, code), {});
    ADD_FAILURE() << "a copy of 4 GB returned";
  } catch (const HostError& error) {
    const std::string line = error.what();
    EXPECT_NE(line.find("outside the module's memory"), std::string::npos) << line;
    EXPECT_EQ(line.find(ENGINE_GAU), line.rfind(ENGINE_GAU)) << "named twice: " << line;
  }
}

TEST(HostileGuestCode, AFaultInModuleDeinitIsReportedNotThrownFromTheDestructor) {
  SKIP_UNLESS_BUILT(ENGINE_GAU);
  testing::internal::CaptureStderr();
  {
    Panel panel;
    register_gau_loader(panel);
    const ModuleId id = panel.load_module(ENGINE_GAU);
    auto& code = dynamic_cast<EmulatedCode&>(panel.code(id));
    EmulatedModule& module = code.module();
    // module_deinit now writes to address 8, outside guest memory.
    const std::uint32_t wild = place_code(module, {0xC7, 0x05, 0x08, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0xC3});
    module.put_u32(module.export_address("Linkage") + layout32::LinkageAt::module_deinit, wild);
  }
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("panelhost: " + ENGINE_GAU + ": the call to ", 0), 0u) << err;
  EXPECT_NE(err.find("wrote 4 bytes at 0x8"), std::string::npos) << err;
  EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
}

}  // namespace
