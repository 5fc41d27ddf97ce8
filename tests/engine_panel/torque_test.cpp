// The two torque dials driven through the host: needles, readout text,
// target and reference markers, and the lit and unlit sets.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "panel_test_support.h"

// Named, then anonymous: the module's test files are compiled together.
namespace torque {
namespace {

// Chain positions (= tree order) of a dial.
constexpr std::size_t FACE_LIT = 1;
constexpr std::size_t FACE_UNLIT = 2;
constexpr std::size_t READOUT = 3;
constexpr std::size_t TARGET_LIT = 4;
constexpr std::size_t TARGET_UNLIT = 5;
constexpr std::size_t REFERENCE_LIT = 6;
constexpr std::size_t REFERENCE_UNLIT = 7;
constexpr std::size_t TORQUE_LIT = 8;
constexpr std::size_t TORQUE_UNLIT = 9;

// LIT_SET and UNLIT_SET pair up by index: the lit element at index i has its unlit twin at the
// same index in the other array. The readout (3) is in neither set, so shows_set never checks it.
constexpr std::size_t LIT_SET[] = {FACE_LIT, TARGET_LIT, REFERENCE_LIT, TORQUE_LIT};
constexpr std::size_t UNLIT_SET[] = {FACE_UNLIT, TARGET_UNLIT, REFERENCE_UNLIT, TORQUE_UNLIT};

// These light inputs are shared by every dial. The DialLighting cases show that the condition must
// be above 20 and the switch must be above zero for the lit set to show.
constexpr std::uint32_t TOKEN_LIGHT_CONDITION = 0x2f1;
constexpr std::uint32_t TOKEN_LIGHT_SWITCH = 0xa;

// One test parameter per dial: the gauge name passed to place() and the host variable that feeds
// that dial's torque.
struct Dial {
  const char* gauge;
  std::uint32_t torque_token;
};

// Each dial reads its own torque variable. EachDialReadsItsOwnEngine sets both variables at once
// to show that the values don't cross.
const Dial TORQUE_1 = {"torque1", 0x275};
const Dial TORQUE_2 = {"torque2", 0x288};

// gtest finds this overload by argument-dependent lookup, so a failing parameterised test names
// the dial (torque1) rather than printing a pointer.
void PrintTo(const Dial* dial, std::ostream* os) { *os << dial->gauge; }

class TorqueTest : public paneltest::ModuleTest {
 protected:
  // Loads the engine panel module for each test. The tests then use the base class's panel, module
  // and place().
  TorqueTest() : ModuleTest(ENGINE_PANEL_PATH) {}

  // One press and one release give one step per call. ASSERT_TRUE inside a void helper returns
  // only from the helper, so a missed area is reported but the calling test carries on.
  void click(panelhost::GaugeId gauge, int x, int y) {
    ASSERT_TRUE(panel.mouse_down(gauge, x, y)) << "no area at " << x << ", " << y;
    panel.mouse_up();
  }
  // Both points sit at y 360, inside the lower and raise areas whose edges
  // HeldArrowRepeatsAtTheHostRate probes.
  void lower_marker(panelhost::GaugeId gauge) { click(gauge, 300, 360); }
  void raise_marker(panelhost::GaugeId gauge) { click(gauge, 350, 360); }

  // True when the gauge shows exactly one set: the lit one or the unlit one.
  ::testing::AssertionResult shows_set(panelhost::GaugeId gauge, bool lit) {
    for (std::size_t position : LIT_SET) {
      if (panel.element(gauge, position).hidden() == lit) {
        return ::testing::AssertionFailure() << "lit position " << position << (lit ? " hidden" : " shown");
      }
    }
    for (std::size_t position : UNLIT_SET) {
      if (panel.element(gauge, position).hidden() != lit) {
        return ::testing::AssertionFailure() << "unlit position " << position << (lit ? " shown" : " hidden");
      }
    }
    return ::testing::AssertionSuccess();
  }
};

// Each TEST_P on this fixture runs once per dial, through the INSTANTIATE_TEST_SUITE_P below.
class EachDial : public TorqueTest, public ::testing::WithParamInterface<const Dial*> {};

// ---------------------------------------------------------------------------
// Torque needles and readout

TEST_P(EachDial, ReadoutAndNeedlesFollowTheEngineTorque) {
  const Dial& dial = *GetParam();
  const auto gauge = place(dial.gauge);
  struct Case {
    double torque;
    const char* text;
    double percent;
    double needle;
  };
  // The readout text is three characters, right-aligned with spaces, and holds the integer part of
  // torque × 100. A negative torque gives 0 on all three values. A torque of 20000 caps the needle
  // at 14000, while the readout value still tracks 2000000.
  const Case cases[] = {
      {0.5, " 50", 50.0, 0.5},
      {0.999, " 99", 0.999 * 100.0, 0.999},
      {1.0, "100", 100.0, 1.0},
      {0.29, " 28", 0.29 * 100.0, 0.29},  // just below 29 in binary: truncated
      {-0.3, "  0", 0.0, 0.0},
      {9.999, "999", 9.999 * 100.0, 9.999},
      // 1000 % and more do not fit: the readout pins at 999.
      {10.0, "999", 1000.0, 10.0},
      {20000.0, "999", 2000000.0, 14000.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.torque);
    // Each case sets the variable and updates once. Both needles must equal the input exactly
    // (EXPECT_EQ), while the readout value allows for rounding.
    panel.set_var(dial.torque_token, c.torque);
    panel.update();
    EXPECT_EQ(panel.element(gauge, READOUT).text, c.text);
    // Because the readout pins at 999, the text always fits, so overflow must never be flagged.
    EXPECT_FALSE(panel.element(gauge, READOUT).text_overflow);
    EXPECT_DOUBLE_EQ(panel.element(gauge, READOUT).value, c.percent);
    EXPECT_EQ(panel.element(gauge, TORQUE_LIT).value, c.needle);
    EXPECT_EQ(panel.element(gauge, TORQUE_UNLIT).value, c.needle);
  }
}

// Torque 0.4 gives " 40" and 0.7 gives " 70". If both dials read one variable, one of them would
// show the other's value.
TEST_F(TorqueTest, EachDialReadsItsOwnEngine) {
  const auto torque1 = place("torque1");
  const auto torque2 = place("torque2");
  panel.set_var(TORQUE_1.torque_token, 0.4);
  panel.set_var(TORQUE_2.torque_token, 0.7);
  panel.update();
  EXPECT_EQ(panel.element(torque1, READOUT).text, " 40");
  EXPECT_EQ(panel.element(torque2, READOUT).text, " 70");
  EXPECT_EQ(panel.element(torque1, TORQUE_LIT).value, 0.4);
  EXPECT_EQ(panel.element(torque2, TORQUE_LIT).value, 0.7);
}

// ---------------------------------------------------------------------------
// Markers

TEST_F(TorqueTest, BothTargetMarkersShowThePowerManagementTarget) {
  // The power management gauge is placed but never read here. Its presence alone is what feeds
  // both dials' target markers.
  place("power.management");
  const auto torque1 = place("torque1");
  const auto torque2 = place("torque2");
  panel.update(2);
  // TO with everything at zero: 100 %.
  for (const auto gauge : {torque1, torque2}) {
    EXPECT_EQ(panel.element(gauge, TARGET_LIT).value, 1.0);
    EXPECT_EQ(panel.element(gauge, TARGET_UNLIT).value, 1.0);
  }
}

// Torque1 is set to 0.8 to show that the target markers ignore engine torque and stay at 0 when no
// power management gauge is placed.
TEST_F(TorqueTest, TargetMarkersRestAtZeroWithoutPowerManagement) {
  const auto torque1 = place("torque1");
  const auto torque2 = place("torque2");
  panel.set_var(TORQUE_1.torque_token, 0.8);
  panel.update(2);
  for (const auto gauge : {torque1, torque2}) {
    EXPECT_EQ(panel.element(gauge, TARGET_LIT).value, 0.0);
    EXPECT_EQ(panel.element(gauge, TARGET_UNLIT).value, 0.0);
  }
}

// The marker starts at 1.0, moves 0.01 per click and is held within 0 to 1.2. Nineteen raises give
// 1.19. The twentieth raise must land on exactly 1.2, and a twenty-first changes nothing.
TEST_P(EachDial, ReferenceMarkerStepsByOnePercentWithin0And120) {
  const Dial& dial = *GetParam();
  const auto gauge = place(dial.gauge);
  panel.update();
  EXPECT_EQ(panel.element(gauge, REFERENCE_LIT).value, 1.0);
  EXPECT_EQ(panel.element(gauge, REFERENCE_UNLIT).value, 1.0);

  for (int i = 0; i < 19; ++i) raise_marker(gauge);
  panel.update();
  EXPECT_LT(panel.element(gauge, REFERENCE_LIT).value, 1.2);
  raise_marker(gauge);
  panel.update();
  EXPECT_EQ(panel.element(gauge, REFERENCE_LIT).value, 1.2);  // twenty clicks: exactly the top
  raise_marker(gauge);
  panel.update();
  EXPECT_EQ(panel.element(gauge, REFERENCE_LIT).value, 1.2);

  // Back to 1.0, then one hundred clicks down reach exactly 0.
  for (int i = 0; i < 20; ++i) lower_marker(gauge);
  panel.update();
  // EXPECT_NEAR is used because twenty subtractions of 0.01 from 1.2 need not give exactly 1.0.
  EXPECT_NEAR(panel.element(gauge, REFERENCE_LIT).value, 1.0, 1e-12);
  // The marker value outlives the gauge, so the module is reloaded to restart from 1.0. Placing
  // the dial again would keep the value built up so far.
  panel.unload_module(module);
  module = panel.load_module(ENGINE_PANEL_PATH);
  const auto fresh = place(dial.gauge);
  // Ninety-nine lowers from 1.0 leave a small positive value. The hundredth must give exactly 0 on
  // both markers, and one more lower leaves it at 0.
  for (int i = 0; i < 99; ++i) lower_marker(fresh);
  panel.update();
  EXPECT_GT(panel.element(fresh, REFERENCE_LIT).value, 0.0);
  lower_marker(fresh);
  panel.update();
  EXPECT_EQ(panel.element(fresh, REFERENCE_LIT).value, 0.0);
  EXPECT_EQ(panel.element(fresh, REFERENCE_UNLIT).value, 0.0);
  lower_marker(fresh);
  panel.update();
  EXPECT_EQ(panel.element(fresh, REFERENCE_LIT).value, 0.0);
}

TEST_P(EachDial, HeldArrowRepeatsAtTheHostRate) {
  const Dial& dial = *GetParam();
  const auto gauge = place(dial.gauge);
  // With a repeat every 2 updates, the press gives one step and six updates give three more: 1.00
  // + 4 × 0.01 = 1.04. The lower press held for two updates then gives 2 steps, bringing the
  // marker back to 1.02.
  panel.set_repeat_interval(2);
  ASSERT_TRUE(panel.mouse_down(gauge, 389, 389));  // raise area, its far corner: one step
  panel.update(6);                                 // three repeats
  panel.mouse_up();
  // Four idle updates after the release must add nothing, or the marker would pass 1.04.
  panel.update(4);  // none after release
  EXPECT_NEAR(panel.element(gauge, REFERENCE_LIT).value, 1.04, 1e-12);
  ASSERT_TRUE(panel.mouse_down(gauge, 270, 330));  // lower area, its near corner
  panel.update(2);
  panel.mouse_up();
  panel.update();
  EXPECT_NEAR(panel.element(gauge, REFERENCE_LIT).value, 1.02, 1e-12);
  // x 269 and x 390 lie one pixel outside the lower area's near edge (270) and the raise area's
  // far edge (389), so no area takes either press.
  EXPECT_FALSE(panel.mouse_down(gauge, 269, 360));
  EXPECT_FALSE(panel.mouse_down(gauge, 390, 360));
}

// Five lowers on torque1 (0.95) and one raise on torque2 (1.01) show that the two markers are
// separate. Removing torque1 and placing it again keeps 0.95, because the value stays with the
// loaded module rather than the placed gauge.
TEST_F(TorqueTest, ReferenceMarkersAreIndependentAndOutliveTheGauge) {
  const auto torque1 = place("torque1");
  const auto torque2 = place("torque2");
  for (int i = 0; i < 5; ++i) lower_marker(torque1);
  raise_marker(torque2);
  panel.update();
  EXPECT_NEAR(panel.element(torque1, REFERENCE_LIT).value, 0.95, 1e-12);
  EXPECT_NEAR(panel.element(torque2, REFERENCE_LIT).value, 1.01, 1e-12);
  // Removed and placed again while the module stays loaded: kept.
  panel.remove(torque1);
  const auto again = place("torque1");
  panel.update();
  EXPECT_NEAR(panel.element(again, REFERENCE_LIT).value, 0.95, 1e-12);
}

// The name generator names each case torque1 or torque2. Both are plain alphanumerics, as gtest
// requires for test names.
INSTANTIATE_TEST_SUITE_P(Dials, EachDial, ::testing::Values(&TORQUE_1, &TORQUE_2),
                         [](const ::testing::TestParamInfo<const Dial*>& case_info) {
                           return std::string(case_info.param->gauge);
                         });

// ---------------------------------------------------------------------------
// Lighting

TEST_F(TorqueTest, OnlyCaseAndReadoutAreDrawnBeforeTheFirstUpdate) {
  const auto gauge = place("torque1");
  // Before any update, the readout (3) is the only one of positions 1 to 9 that is shown.
  for (std::size_t position = 1; position <= 9; ++position) {
    EXPECT_EQ(panel.element(gauge, position).hidden(), position != READOUT) << position;
  }
  // Other service codes change nothing.
  panel.set_var(TOKEN_LIGHT_CONDITION, 50.0);
  panel.set_var(TOKEN_LIGHT_SWITCH, 1.0);
  for (std::int32_t service : {0, 1, 5, 7, 10, -6}) panel.call_gauge_callback(gauge, service, 6);
  for (std::size_t position = 1; position <= 9; ++position) {
    EXPECT_EQ(panel.element(gauge, position).hidden(), position != READOUT) << position;
  }
}

TEST_F(TorqueTest, SelectionChangesOnlyTheHiddenBit) {
  const auto gauge = place("torque1");
  panel.update();  // unlit
  // The tables are indexed by position, 0 included. Lit and unlit differ only in the 0x40000000
  // bit on positions 1, 2 and 4 to 9, where it is set on whichever element of each pair is hidden;
  // every other bit stays the same.
  const std::uint32_t unlit_flags[] = {0x1, 0x40000005, 0x1, 0x6, 0x40000007, 0x3, 0x40000007, 0x3, 0x40000007, 0x3};
  for (std::size_t position = 0; position <= 9; ++position) {
    EXPECT_EQ(panel.element(gauge, position).image_flags(), unlit_flags[position]) << position;
  }
  panel.set_var(TOKEN_LIGHT_CONDITION, 50.0);
  panel.set_var(TOKEN_LIGHT_SWITCH, 1.0);
  panel.update();  // lit
  const std::uint32_t lit_flags[] = {0x1, 0x5, 0x40000001, 0x6, 0x7, 0x40000003, 0x7, 0x40000003, 0x7, 0x40000003};
  for (std::size_t position = 0; position <= 9; ++position) {
    EXPECT_EQ(panel.element(gauge, position).image_flags(), lit_flags[position]) << position;
  }
}

struct LightingCase {
  double condition;     // token 0x2f1: lit only above 20
  double light_switch;  // token 0xa: a factor
  bool lit;
};

void PrintTo(const LightingCase& c, std::ostream* os) {
  *os << "condition " << c.condition << ", switch " << c.light_switch;
}

// Each LightingCase runs once, with both dials placed.
class DialLighting : public TorqueTest, public ::testing::WithParamInterface<LightingCase> {};

// Only torque1 takes part in lighting, yet torque2 must follow it: Torque2AloneNeverLights shows
// that torque2 never lights without torque1.
TEST_P(DialLighting, Torque1ReadoutLightsBothDials) {
  const LightingCase& c = GetParam();
  const auto torque1 = place("torque1");
  const auto torque2 = place("torque2");
  panel.set_var(TOKEN_LIGHT_CONDITION, c.condition);
  panel.set_var(TOKEN_LIGHT_SWITCH, c.light_switch);
  panel.update();
  EXPECT_TRUE(shows_set(torque1, c.lit));
  EXPECT_TRUE(shows_set(torque2, c.lit));
}

INSTANTIATE_TEST_SUITE_P(Inputs, DialLighting,
                         ::testing::Values(LightingCase{21.0, 1.0, true}, LightingCase{20.0001, 0.5, true},
                                           LightingCase{20.0, 1.0, false}, LightingCase{0.0, 1.0, false},
                                           LightingCase{21.0, 0.0, false}, LightingCase{21.0, -1.0, false},
                                           LightingCase{-50.0, -1.0, false}),
                         [](const ::testing::TestParamInfo<LightingCase>& case_info) {
                           // The index keeps the names unique, since several cases share the same
                           // Lit or Unlit suffix.
                           return "Case" + std::to_string(case_info.index) + (case_info.param.lit ? "Lit" : "Unlit");
                         });

// The light inputs are raised and then the condition is dropped to 10. The unlit set must come
// back, so the lit state is worked out again on each update rather than held.
TEST_F(TorqueTest, LightingFollowsItsInputsBothWays) {
  const auto torque1 = place("torque1");
  panel.update();
  EXPECT_TRUE(shows_set(torque1, false));
  panel.set_var(TOKEN_LIGHT_CONDITION, 30.0);
  panel.set_var(TOKEN_LIGHT_SWITCH, 1.0);
  panel.update();
  EXPECT_TRUE(shows_set(torque1, true));
  panel.set_var(TOKEN_LIGHT_CONDITION, 10.0);
  panel.update();
  EXPECT_TRUE(shows_set(torque1, false));
}

TEST_F(TorqueTest, Torque2AloneNeverLights) {
  const auto torque2 = place("torque2");
  // Every token that could mean "lights on", including those torque2's
  // readout declares but does not use.
  for (std::uint32_t token : {TOKEN_LIGHT_CONDITION, TOKEN_LIGHT_SWITCH, 0x5u}) panel.set_var(token, 100.0);
  panel.update(3);
  EXPECT_TRUE(shows_set(torque2, false));
}

TEST_F(TorqueTest, PropellerDialsLightWithTorque1) {
  const auto torque1 = place("torque1");
  // A propeller dial from the same module is placed beside torque1 to show that it takes the same
  // lit state.
  const auto prop = place("proprpm1");
  panel.set_var(TOKEN_LIGHT_CONDITION, 30.0);
  panel.set_var(TOKEN_LIGHT_SWITCH, 1.0);
  panel.update();
  EXPECT_TRUE(shows_set(torque1, true));
  // The propeller dial's lit face and needle are positions 1 and 4.
  EXPECT_FALSE(panel.element(prop, 1).hidden());
  EXPECT_TRUE(panel.element(prop, 2).hidden());
}

}  // namespace
}  // namespace torque
