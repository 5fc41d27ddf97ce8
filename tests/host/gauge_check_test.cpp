// The gauge fuzzer's invariants and its return to the state at load: each
// check fires on a module that breaks it, none fires on the two real modules
// under random input, and a reset run matches a freshly loaded one, for the
// native modules and for the .gau files run by emulation.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "gauge_invariants.h"
#include "gauge_session.h"
#include "runtime/panel.h"
#include "windows_modules.h"

namespace {

struct FaultCase {
  const char* name;
  std::uint32_t token;
  double value;
  const char* expected;  // part of the one broken invariant; empty: none broken
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

class GaugeInvariantFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(GaugeInvariantFaults, EachCheckFiresOnItsFault) {
  const FaultCase& c = GetParam();
  panelhost::Panel panel;
  const auto module = panel.load_module(FIXTURE_FAULTS_PATH);
  panel.place(module, "faults");
  panel.place(module, "Autopilot ADIdisplay");
  const gaugecheck::InvariantChecker checker(panel);
  panel.set_var(c.token, c.value);
  panel.update();
  const auto broken = checker.check(panel);
  if (std::string(c.expected).empty()) {
    EXPECT_TRUE(broken.empty()) << broken.front();
  } else {
    ASSERT_EQ(broken.size(), 1u) << (broken.empty() ? "nothing broken" : broken.back());
    EXPECT_NE(broken[0].find(c.expected), std::string::npos) << broken[0];
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GaugeInvariantFaults,
    ::testing::Values(FaultCase{"nothing_on", 0xF00, 1.0, ""},
                      FaultCase{"text_past_maximum", 0xF01, 1.0, "'faults' element 1: text longer than its maximum"},
                      FaultCase{"text_unterminated", 0xF01, 2.0, "'faults' element 1: text longer than its maximum"},
                      FaultCase{"undeclared_flag", 0xF02, 1.0, "'faults' element 0: image flags 0x5"},
                      FaultCase{"last_picture", 0xF03, 2.9, ""},
                      FaultCase{"picture_past_count", 0xF03, 3.0, "element 2: picture 3 outside its 3"},
                      FaultCase{"negative_picture", 0xF03, -1.0, "element 2: picture -1"},
                      FaultCase{"nan_picture", 0xF03, std::nan(""), "element 2: picture"},
                      FaultCase{"known_event", 0xF04, 0x1011C, ""},
                      FaultCase{"unknown_event", 0xF04, 0x12345, "key event 0x12345"},
                      FaultCase{"two_vertical_modes", 0xF05, 1.0, "more than one vertical mode engaged (VS, IAS)"}),
    [](const auto& test) { return std::string(test.param.name); });

std::vector<std::uint8_t> random_input(std::mt19937& random, std::size_t size) {
  std::vector<std::uint8_t> input(size);
  for (auto& byte : input) byte = static_cast<std::uint8_t>(random());
  return input;
}

// The two modules as the gauge fuzzers load them: the native libraries, and
// the shipped .gau files run by emulation (built by the windows preset).
struct ModuleKind {
  const char* name;
  std::string engine;
  std::string autopilot;
  int random_inputs;  // emulation runs them about 300 times slower
};

void PrintTo(const ModuleKind& kind, std::ostream* out) { *out << kind.name; }

class GaugeSession : public ::testing::TestWithParam<ModuleKind> {
 protected:
  void SetUp() override { SKIP_UNLESS_BUILT(GetParam().engine, GetParam().autopilot); }
};

// Every element's image flags, as the host reads them.
std::vector<std::uint32_t> image_flags(gaugecheck::GaugeSession& session) {
  std::vector<std::uint32_t> flags;
  for (panelhost::GaugeId gauge : session.gauges()) {
    for (const auto& view : session.panel().elements(gauge)) flags.push_back(view.image_flags());
  }
  return flags;
}

INSTANTIATE_TEST_SUITE_P(
    Modules, GaugeSession,
    ::testing::Values(ModuleKind{"native", ENGINE_PANEL_PATH, AUTOPILOT_PANEL_PATH, 300},
                      ModuleKind{"gau", std::string(WINDOWS_BUILD_DIR) + "/engine_panel/engine_panel.gau",
                                 std::string(WINDOWS_BUILD_DIR) + "/autopilot_panel/autopilot_panel.gau", 30}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_P(GaugeSession, RealModulesHoldEveryInvariantUnderRandomInput) {
  gaugecheck::GaugeSession session(GetParam().engine, GetParam().autopilot);
  ASSERT_EQ(session.gauges().size(), 14u);
  std::mt19937 random(20261214);
  for (int i = 0; i < GetParam().random_inputs; ++i) {
    session.reset();
    const auto input = random_input(random, 512);
    const auto broken = session.run(input);
    ASSERT_TRUE(broken.empty()) << "input " << i << ": " << broken.front();
  }
}

TEST_P(GaugeSession, ResetRunMatchesAFreshLoad) {
  // A press on the autopilot controls' buttons, edge values into every known
  // token, and updates, so that both modules' state moves far from load.
  std::mt19937 random(7);
  const auto first = random_input(random, 2048);
  const auto second = random_input(random, 2048);

  std::string fresh;
  {
    gaugecheck::GaugeSession session(GetParam().engine, GetParam().autopilot);
    ASSERT_TRUE(session.run(first).empty());
    fresh = session.outcome();
  }
  gaugecheck::GaugeSession session(GetParam().engine, GetParam().autopilot);
  EXPECT_GT(session.snapshot_bytes(), 0u);
  const auto flags_at_load = image_flags(session);
  ASSERT_TRUE(session.run(second).empty());
  const std::string other = session.outcome();
  ASSERT_NE(other, fresh);

  // Without a reset the first input's run carries the second's state along.
  ASSERT_TRUE(session.run(first).empty());
  EXPECT_NE(session.outcome(), fresh);
  ASSERT_NE(image_flags(session), flags_at_load);

  // The reset alone brings back what the host reads of the elements.
  session.reset();
  EXPECT_EQ(image_flags(session), flags_at_load);
  ASSERT_TRUE(session.run(second).empty());
  EXPECT_EQ(session.outcome(), other);
  session.reset();
  ASSERT_TRUE(session.run(first).empty());
  EXPECT_EQ(session.outcome(), fresh);
}

}  // namespace
