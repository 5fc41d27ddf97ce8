// The power-management panel driven through the host: the target torque in
// each mode, the selector, the PEC buttons and the torque hold's steps.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "panel_test_support.h"

// Named, then anonymous: the module's test files are compiled together.
namespace power_management {
namespace {

constexpr std::uint32_t TOKEN_TICK = 0x1;
constexpr std::uint32_t TOKEN_TORQUE_1 = 0x275;
constexpr std::uint32_t TOKEN_TORQUE_2 = 0x288;
constexpr std::uint32_t TOKEN_AIR_TEMPERATURE = 0x155;
constexpr std::uint32_t TOKEN_ALTITUDE_M = 0x49;
constexpr std::uint32_t TOKEN_PROP_RPM_1 = 0x2bc;
constexpr std::uint32_t TOKEN_PROP_RPM_2 = 0x2c4;
constexpr std::uint32_t KEY_THROTTLE_1 = 0x1011C;
constexpr std::uint32_t KEY_THROTTLE_2 = 0x1011D;

// Elements in tree order.
constexpr std::size_t TARGET_READOUT = 1;
constexpr std::size_t INPUT_FEEDER = 2;
constexpr std::size_t HOLD_1_LIGHT = 3;
constexpr std::size_t HOLD_2_LIGHT = 4;
constexpr std::size_t MODE_KNOB = 5;

class PowerManagementTest : public paneltest::ModuleTest {
 protected:
  PowerManagementTest() : ModuleTest(ENGINE_PANEL_PATH) {}

  // The gauge is placed by each test, after any gauge that must update before it.
  void place_power_management() { gauge = place("power.management"); }

  void click(int x, int y) {
    ASSERT_TRUE(panel.mouse_down(gauge, x, y)) << "no area at " << x << ", " << y;
    panel.mouse_up();
  }
  void click_hold_1() { click(30, 230); }
  void click_hold_2() { click(110, 230); }
  void click_mode_up() { click(100, 70); }
  void click_mode_down() { click(40, 70); }
  void select_mode(int mode) {
    for (int i = 0; i < 3; ++i) click_mode_down();
    for (int i = 0; i < mode; ++i) click_mode_up();
  }

  const panelhost::ElementView& element(std::size_t index) { return panel.element(gauge, index); }

  // Runs `count` updates and returns the tick value of every update during
  // which the engine-1 throttle command was sent.
  std::vector<double> ticks_with_throttle_1_command(int count) {
    std::vector<double> ticks;
    for (int i = 0; i < count; ++i) {
      const double tick = panel.var(TOKEN_TICK);
      panel.clear_key_events();
      panel.update();
      for (const auto& [id, value] : events()) {
        if (id == KEY_THROTTLE_1) ticks.push_back(tick);
      }
    }
    return ticks;
  }

  std::vector<std::pair<std::uint32_t, std::int32_t>> throttle_events() {
    std::vector<std::pair<std::uint32_t, std::int32_t>> out;
    for (const auto& event : events()) {
      if (event.first == KEY_THROTTLE_1 || event.first == KEY_THROTTLE_2) out.push_back(event);
    }
    return out;
  }

  panelhost::GaugeId gauge = 0;
};

// ---------------------------------------------------------------------------
// Target torque

struct TargetCase {
  const char* name;
  double altitude_m;
  double temperature;
  double prop_rpm;  // both engines
  int mode;         // 0 TO, 1 MCT, 2 CLB, 3 CRZ
  const char* text;
  double percent;
};

void PrintTo(const TargetCase& c, std::ostream* os) { *os << c.name; }

class PowerManagementTarget : public PowerManagementTest, public ::testing::WithParamInterface<TargetCase> {};

TEST_P(PowerManagementTarget, ShowsAndPublishesTheTargetOfTheMode) {
  const TargetCase& c = GetParam();
  // The propeller gauges publish the speeds the law averages.
  place("proprpm1");
  place("proprpm2");
  place_power_management();
  const auto torque1 = place("torque1");
  panel.set_var(TOKEN_PROP_RPM_1, c.prop_rpm);
  panel.set_var(TOKEN_PROP_RPM_2, c.prop_rpm);
  panel.set_var(TOKEN_ALTITUDE_M, c.altitude_m);
  panel.set_var(TOKEN_AIR_TEMPERATURE, c.temperature);
  select_mode(c.mode);
  // The readout works with what the feeder stored on the update before.
  panel.update(2);

  EXPECT_EQ(element(TARGET_READOUT).text, c.text);
  EXPECT_NEAR(element(TARGET_READOUT).value, c.percent, 0.005);
  EXPECT_FALSE(element(TARGET_READOUT).text_overflow);
  // The torque dial's target markers draw the published fraction.
  EXPECT_NEAR(panel.element(torque1, 4).value, c.percent / 100.0, 0.00005);
  EXPECT_DOUBLE_EQ(panel.element(torque1, 4).value, element(TARGET_READOUT).value / 100.0);
  EXPECT_EQ(element(MODE_KNOB).value, c.mode);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, PowerManagementTarget,
    ::testing::Values(
        // K = 75.859 at sea level, 15 degrees, propellers at 100 %.
        TargetCase{"TakeOffAtItsLimit", 0.0, 15.0, 1200.0, 0, "091", 91.78},
        TargetCase{"MaxContinuousIsK", 0.0, 15.0, 1200.0, 1, "075", 75.859117},
        TargetCase{"ClimbIs95PercentOfK", 0.0, 15.0, 1200.0, 2, "072", 72.066161},
        TargetCase{"CruiseIs85PercentOfK", 0.0, 15.0, 1200.0, 3, "064", 64.480250},
        // Stopped propellers: K = 210.6, every mode at its limit.
        TargetCase{"TakeOffStoppedPropsCapsAt100", 0.0, 15.0, 0.0, 0, "100", 100.0},
        TargetCase{"MaxContinuousStoppedProps", 0.0, 15.0, 0.0, 1, "090", 90.0},
        TargetCase{"ClimbStoppedProps", 0.0, 15.0, 0.0, 2, "090", 90.0},
        TargetCase{"CruiseStoppedProps", 0.0, 15.0, 0.0, 3, "090", 90.0},
        // 10 000 ft, -5 degrees, 82 %: K above the base, below the limit 89.58.
        TargetCase{"TakeOffRaisedToK", 3048.0, -5.0, 984.0, 0, "089", 89.288427},
        // Cold at 10 000 ft: the base exceeds the limit, which falls with altitude.
        TargetCase{"TakeOffAtItsLimitAloft", 3048.0, -30.0, 1200.0, 0, "089", 89.581443},
        // A target that does not fit three characters is pinned to the
        // nearest value that does; the returned value is the real one.
        TargetCase{"NegativeTargetPinnedInTheWindow", 100000.0, 15.0, 0.0, 1, "-99", -1297.596721}),
    [](const ::testing::TestParamInfo<TargetCase>& case_info) { return std::string(case_info.param.name); });

TEST_F(PowerManagementTest, ReadoutUsesTheFeederValuesOfTheUpdateBefore) {
  place_power_management();
  select_mode(1);
  // Hot enough to bring K under the MCT limit of 90.
  panel.set_var(TOKEN_AIR_TEMPERATURE, 150.0);
  panel.update();
  EXPECT_EQ(element(TARGET_READOUT).text, "090");  // the feeder had not run yet
  panel.update();
  // K = (114 - 87) * 2 with both propellers counted as stopped.
  EXPECT_EQ(element(TARGET_READOUT).text, "054");
  EXPECT_NEAR(element(TARGET_READOUT).value, 54.0, 1e-9);
}

TEST_F(PowerManagementTest, FeederShowsEngine2TorqueInItsHiddenText) {
  place_power_management();
  panel.set_var(TOKEN_TORQUE_2, 0.456);
  panel.update();
  EXPECT_EQ(element(INPUT_FEEDER).text, "045");
  EXPECT_NEAR(element(INPUT_FEEDER).value, 45.6, 1e-9);
  panel.set_var(TOKEN_TORQUE_2, 12.0);
  panel.update();
  EXPECT_EQ(element(INPUT_FEEDER).text, "999");
}

TEST_F(PowerManagementTest, TargetTorqueStaysZeroWithoutPowerManagement) {
  const auto torque1 = place("torque1");
  const auto torque2 = place("torque2");
  panel.set_var(TOKEN_PROP_RPM_1, 1200.0);
  panel.update(3);
  for (std::size_t marker : {4u, 5u}) {
    EXPECT_EQ(panel.element(torque1, marker).value, 0.0);
    EXPECT_EQ(panel.element(torque2, marker).value, 0.0);
  }
}

// ---------------------------------------------------------------------------
// Selector and buttons

TEST_F(PowerManagementTest, SelectorStepsAndStopsAtItsEnds) {
  place_power_management();
  struct Step {
    bool up;
    double mode;
  };
  const Step steps[] = {
      {false, 0.0},                                         // at TO already
      {true, 1.0},  {true, 2.0}, {true, 3.0}, {true, 3.0},  // at CRZ already
      {false, 2.0},
  };
  panel.update();
  EXPECT_EQ(element(MODE_KNOB).value, 0.0);
  for (const Step& step : steps) {
    if (step.up) {
      click_mode_up();
    } else {
      click_mode_down();
    }
    panel.update();
    EXPECT_EQ(element(MODE_KNOB).value, step.mode);
  }
}

TEST_F(PowerManagementTest, KnobHalvesMeetAtX75) {
  place_power_management();
  click(74, 40);  // left half: down, stays at TO
  click(75, 40);  // right half: up to MCT
  panel.update();
  EXPECT_EQ(element(MODE_KNOB).value, 1.0);
  EXPECT_FALSE(panel.mouse_down(gauge, 125, 40));  // past the right half
}

TEST_F(PowerManagementTest, HoldButtonsToggleTheirLights) {
  place_power_management();
  panel.update();
  EXPECT_EQ(element(HOLD_1_LIGHT).value, 0.0);
  EXPECT_EQ(element(HOLD_2_LIGHT).value, 0.0);
  click_hold_1();
  panel.update();
  EXPECT_EQ(element(HOLD_1_LIGHT).value, 1.0);
  EXPECT_EQ(element(HOLD_2_LIGHT).value, 0.0);
  click_hold_2();
  click_hold_1();
  panel.update();
  EXPECT_EQ(element(HOLD_1_LIGHT).value, 0.0);
  EXPECT_EQ(element(HOLD_2_LIGHT).value, 1.0);
}

// ---------------------------------------------------------------------------
// Torque hold

TEST_F(PowerManagementTest, HoldStepsBy800PerUnitOfTorqueError) {
  place_power_management();
  select_mode(1);                      // MCT: target 90 %
  panel.set_var(TOKEN_TORQUE_1, 0.5);  // steady at 50 %
  panel.set_var(TOKEN_TICK, 100.0);
  panel.update();  // samples the torque, hold still off
  EXPECT_TRUE(throttle_events().empty());
  click_hold_1();
  panel.update(6);  // ticks 101 to 106
  EXPECT_TRUE(throttle_events().empty());
  panel.update();  // tick 107
  const std::vector<std::pair<std::uint32_t, std::int32_t>> expected = {{KEY_THROTTLE_1, 320}};
  EXPECT_EQ(throttle_events(), expected);
}

TEST_F(PowerManagementTest, HoldDampsByTheTorqueRiseSinceTheLastStep) {
  place_power_management();
  select_mode(1);
  click_hold_2();
  panel.set_var(TOKEN_TORQUE_2, 0.5);
  panel.update();  // tick 0: 0.4 * 800 - 0.5 * 1600 from 0, held at 0
  panel.update(6);
  panel.set_var(TOKEN_TORQUE_2, 0.6);
  panel.update();  // tick 7: 0 + 0.3 * 800 - 0.1 * 1600 = 80
  const std::vector<std::pair<std::uint32_t, std::int32_t>> expected = {{KEY_THROTTLE_2, 0}, {KEY_THROTTLE_2, 80}};
  EXPECT_EQ(throttle_events(), expected);
}

TEST_F(PowerManagementTest, FirstUpdateAfterLoadStepsAtOnce) {
  place_power_management();
  select_mode(1);
  click_hold_1();
  panel.set_var(TOKEN_TORQUE_1, 0.8);
  panel.update();  // tick 0 is above the initial -1
  ASSERT_EQ(throttle_events().size(), 1u);
  // 0.1 * 800 from 0, less 0.8 * 1600 of rise from the zero sample: held at 0.
  EXPECT_EQ(throttle_events()[0], std::make_pair(KEY_THROTTLE_1, 0));
}

TEST_F(PowerManagementTest, FirstUpdateSamplesTorquesWithBothHoldsOff) {
  place_power_management();
  select_mode(1);
  panel.set_var(TOKEN_TORQUE_1, 0.5);
  panel.set_var(TOKEN_TORQUE_2, 0.5);
  panel.update();  // steps with both holds off: no command, both torques sampled
  EXPECT_TRUE(throttle_events().empty());
  click_hold_1();
  click_hold_2();
  panel.update(7);  // next step at tick 7
  const std::vector<std::pair<std::uint32_t, std::int32_t>> expected = {{KEY_THROTTLE_1, 320}, {KEY_THROTTLE_2, 320}};
  EXPECT_EQ(throttle_events(), expected);
}

TEST_F(PowerManagementTest, CommandsStayWithin0And16380) {
  struct Case {
    double torque_before;
    double torque_now;
    std::int32_t command;
  };
  // Target 0.9; each case samples torque_before, engages a fresh hold (at
  // 0) and steps once with torque_now.
  const Case cases[] = {
      {0.0, -100.0, 16380},  // far below target: full forward, not 16383
      {0.0, 30.0, 0},        // far above target: never negative
      {0.9, -5.9, 16320},    // 6.8 * 800 + 6.8 * 1600, just inside the range
      {0.9, -6.0, 16380},    // 6.9 * 2400 = 16560, limited
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.torque_now);
    // Each case on a freshly loaded module.
    panel.unload_module(module);
    module = panel.load_module(ENGINE_PANEL_PATH);
    place_power_management();
    select_mode(1);  // MCT
    panel.set_var(TOKEN_TICK, 0.0);
    panel.set_var(TOKEN_TORQUE_1, c.torque_before);
    panel.update();  // samples, hold off
    click_hold_1();
    panel.set_var(TOKEN_TORQUE_1, c.torque_now);
    panel.clear_key_events();
    panel.update(7);
    const std::vector<std::pair<std::uint32_t, std::int32_t>> expected = {{KEY_THROTTLE_1, c.command}};
    EXPECT_EQ(throttle_events(), expected);
  }
}

TEST_F(PowerManagementTest, HoldResumesFromItsLastCommand) {
  place_power_management();
  select_mode(1);
  panel.set_var(TOKEN_TORQUE_1, 0.5);
  panel.update();  // sample
  click_hold_1();
  panel.update(7);  // 320
  click_hold_1();   // off: the step at tick 14 sends nothing
  panel.update(7);
  click_hold_1();  // on again: continues from 320, not from the lever
  panel.update(7);
  const std::vector<std::pair<std::uint32_t, std::int32_t>> expected = {{KEY_THROTTLE_1, 320}, {KEY_THROTTLE_1, 640}};
  EXPECT_EQ(throttle_events(), expected);
}

TEST_F(PowerManagementTest, HoldStepsOnTheFirstTickAboveSixAhead) {
  place_power_management();
  click_hold_1();
  panel.set_var(TOKEN_TICK, 100.0);
  // A tick equal to the next-due tick (106) does not step.
  const std::vector<double> expected = {100.0, 107.0, 114.0};
  EXPECT_EQ(ticks_with_throttle_1_command(20), expected);
}

TEST_F(PowerManagementTest, HoldStepsWhileTheTickIsAboveTheWrappedNextTick) {
  place_power_management();
  click_hold_1();
  panel.set_var(TOKEN_TICK, 65530.0);
  // After 65530 the next-due tick wraps to 10, so each tick up to 65535 steps;
  // after the counter wraps to 0 the step after 65535 (next due 15) is at 16.
  const std::vector<double> expected = {65530.0, 65531.0, 65532.0, 65533.0, 65534.0, 65535.0, 16.0, 23.0};
  EXPECT_EQ(ticks_with_throttle_1_command(30), expected);
}

TEST_F(PowerManagementTest, HoldPacingDoesNotDependOnHowOftenTheHostUpdates) {
  place_power_management();
  click_hold_1();
  // The same tick seen on several updates steps only once.
  panel.set_var(TOKEN_TICK, 50.0);
  panel.update();
  for (int i = 0; i < 5; ++i) {
    panel.set_var(TOKEN_TICK, 55.0);
    panel.update();
  }
  panel.set_var(TOKEN_TICK, 57.0);
  panel.update();
  panel.set_var(TOKEN_TICK, 57.0);
  panel.update();
  EXPECT_EQ(throttle_events().size(), 2u);
}

}  // namespace
}  // namespace power_management
