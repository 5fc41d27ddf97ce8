// The gauge fuzzers' sessions side by side: the same input run on the native
// modules and on the shipped .gau files by emulation must leave every
// element's text, values and image flags and every key event the same, bit
// for bit, whatever host values (NaNs, infinities, 32-bit edges) and mouse
// input it carries.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "gauge_session.h"
#include "host/windows_modules.h"

namespace {

namespace fs = std::filesystem;

// The first line where two outcomes part, with its number.
std::string first_different_line(const std::string& native, const std::string& emulated) {
  std::istringstream a(native), b(emulated);
  std::string x, y;
  for (int line = 1;; ++line) {
    const bool more_a = static_cast<bool>(std::getline(a, x));
    const bool more_b = static_cast<bool>(std::getline(b, y));
    if (!more_a && !more_b) return "none";
    if (x != y || more_a != more_b) return "line " + std::to_string(line) + ": native '" + x + "', .gau '" + y + "'";
  }
}

TEST(GaugeSessionDifferential, EveryInputGivesTheNativeOutcome) {
  SKIP_UNLESS_BUILT(hosttest::ENGINE_GAU, hosttest::AUTOPILOT_GAU);
  gaugecheck::GaugeSession native(ENGINE_PANEL_PATH, AUTOPILOT_PANEL_PATH);
  gaugecheck::GaugeSession emulated(hosttest::ENGINE_GAU, hosttest::AUTOPILOT_GAU);
  std::vector<std::vector<std::uint8_t>> inputs;
  for (const auto& folder : {fs::path(FUZZ_SEEDS_DIR) / "gauge", fs::path(FUZZ_FINDINGS_DIR) / "gauge_gau"}) {
    if (!fs::is_directory(folder)) continue;
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (entry.path().filename() == "README.md") continue;
      std::ifstream in(entry.path(), std::ios::binary);
      inputs.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  ASSERT_FALSE(inputs.empty());
  std::mt19937 random(1214);
  for (int i = 0; i < 40; ++i) {
    std::vector<std::uint8_t>& input = inputs.emplace_back(256);
    for (auto& byte : input) byte = static_cast<std::uint8_t>(random());
  }
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    native.reset();
    emulated.reset();
    const auto native_broken = native.run(inputs[i]);
    const auto emulated_broken = emulated.run(inputs[i]);
    EXPECT_EQ(native_broken, emulated_broken) << "input " << i;
    const std::string expected = native.outcome();
    const std::string outcome = emulated.outcome();
    EXPECT_EQ(outcome, expected) << "input " << i << ": " << first_different_line(expected, outcome);
    if (outcome != expected) break;
  }
}

}  // namespace
