// The host's commands on the shipped .gau files, run by emulation.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/command_output.h"
#include "host/windows_modules.h"

namespace {

namespace fs = std::filesystem;

// Root of the Windows build; the emulated render loads its .gau files from the engine_panel and
// autopilot_panel folders under it.
const fs::path WINDOWS_BUILD = WINDOWS_BUILD_DIR;

// Reads a whole file as raw bytes. A file that cannot be opened yields an empty vector, so a
// missing frame shows up as a size or equality failure rather than an exception.
std::vector<char> file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The .gau files draw with their own bitmap resources, which carry the
// pictures the native build draws: the whole panel comes out the same.
TEST(EmulatedCommands, RenderDrawsTheDefaultPanelAsTheNativeModulesDo) {
  SKIP_UNLESS_BUILT(hosttest::ENGINE_GAU, hosttest::AUTOPILOT_GAU);
  // The process id in the folder name keeps concurrent runs of the suite from writing into the
  // same frames.
  const fs::path folder = fs::temp_directory_path() / ("emulated_render_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  // Both renders use the same panel, 20 updates and the same two --set values. Only the gauge
  // folders differ, so any difference between the two PNG files comes from the modules that drew
  // them.
  auto render = [&](const std::string& name, const fs::path& engine, const fs::path& autopilot) {
    const fs::path frame = folder / name;
    const auto result = hosttest::run({"render", "--panel", std::string(PANELS_BUILD_DIR) + "/turboprop/panel.cfg",
                                       "--out", frame.string(), "--updates", "20", "--set", "0x275=0.57", "--set",
                                       "0x2F1=30", "--gauges", engine.string(), "--gauges", autopilot.string()});
    EXPECT_EQ(result.status, 0) << result.err;
    return file_bytes(frame);
  };
  // The native modules are found through the folders that hold the native engine and autopilot
  // panel libraries.
  const auto native =
      render("native.png", fs::path(ENGINE_PANEL_PATH).parent_path(), fs::path(AUTOPILOT_PANEL_PATH).parent_path());
  const auto emulated = render("emulated.png", WINDOWS_BUILD / "engine_panel", WINDOWS_BUILD / "autopilot_panel");
  // Without this floor, two empty or near-empty outputs would pass the equality check below.
  EXPECT_GT(native.size(), 10000u);
  // Compares the encoded files byte for byte, not decoded pixels.
  EXPECT_TRUE(native == emulated) << "the pictures differ";
  fs::remove_all(folder);
}

TEST(EmulatedCommands, AModuleThatCannotLoadGivesOneLine) {
  SKIP_UNLESS_BUILT(hosttest::FIXTURE_GAU);
  const fs::path folder = fs::temp_directory_path() / ("emulated_damaged_" + std::to_string(::getpid()));
  fs::create_directories(folder / "gauges");
  // The fixture module with its import of memcpy renamed.
  auto bytes = file_bytes(WINDOWS_BUILD / "tests/fixture_panel/fixture_panel.gau");
  // The trailing NUL restricts the match to the complete null-terminated name "memcpy", so a
  // longer name that merely begins with it is not hit.
  const std::string wanted = std::string("memcpy") + '\0';
  auto at = std::search(bytes.begin(), bytes.end(), wanted.begin(), wanted.end());
  // Stops the test before anything is written through an end iterator if the name is absent.
  ASSERT_NE(at, bytes.end());
  // Changing one letter keeps every length and offset intact and turns the import into "nemcpy".
  // The module stays well formed and fails only when that import is resolved.
  at[0] = 'n';
  std::ofstream(folder / "gauges/fixture_panel.gau", std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  std::ofstream(folder / "panel.cfg") << "[Window00]\nsize_mm=120,100\ngauge00=fixture_panel!fixture.dial, 0, 0, 120\n";
  const auto result = hosttest::run({"render", "--panel", (folder / "panel.cfg").string(), "--out",
                                     (folder / "frame.png").string(), "--gauges", (folder / "gauges").string()});
  // A module that cannot load gives status 1, while a malformed option below gives status 2.
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "panelhost: " + (folder / "panel.cfg").string() +
                            ":3: " + (folder / "gauges/fixture_panel.gau").string() +
                            ": imports nemcpy from msvcrt.dll, which this host does not provide\n");
  fs::remove_all(folder);
}

TEST(EmulatedCommands, FlyRefusesAControlWordThatIsNotOne) {
  // 0x12345 needs 17 bits. The expected error concerns only the control word, so the scenario file
  // need not exist.
  const auto result = hosttest::run({"fly", "whatever.scenario", "--control-word", "0x12345"});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err,
            "panelhost: fly: --control-word wants a 16-bit number, not '0x12345' (try 'panelhost help fly')\n");
}

}  // namespace
