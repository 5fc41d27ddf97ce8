// The propeller-speed dials proprpm1 and proprpm2, driven through the host:
// needles and readouts, propeller governing by condition-lever detent, the
// engine-2 propeller-brake run-down and run-up, lit and unlit dial sets, and
// what the other engine gauges see of the propeller speeds.
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "panel_test_support.h"

// Named, then anonymous: the module's test files are compiled together.
namespace proprpm {
namespace {

using panelhost::GaugeId;

constexpr std::uint32_t PROP_RPM_1 = 0x2bc;
constexpr std::uint32_t PROP_RPM_2 = 0x2c4;
constexpr std::uint32_t AIRSPEED = 0x3d;
constexpr std::uint32_t PROP_LEVER_1 = 0x22f;
constexpr std::uint32_t PROP_LEVER_2 = 0x239;
constexpr std::uint32_t PROP_EVENT_1 = 0x10183;
constexpr std::uint32_t PROP_EVENT_2 = 0x10184;

// Chain positions of a propeller dial.
constexpr std::size_t FACE_LIT = 1;
constexpr std::size_t FACE_UNLIT = 2;
constexpr std::size_t READOUT = 3;
constexpr std::size_t NEEDLE_LIT = 4;
constexpr std::size_t NEEDLE_UNLIT = 5;

// One engine's tokens and events, so a test can run for either dial.
struct Engine {
  const char* gauge;
  std::uint32_t rpm_token;
  std::uint32_t lever_token;
  std::uint32_t prop_event;
  int cond_lever_x;    // a point inside the engine's condition-lever drag area
  int cond_lever_top;  // gauge y of the top of that area
};
const Engine ENGINE_1{"proprpm1", PROP_RPM_1, PROP_LEVER_1, PROP_EVENT_1, 230, 40};
const Engine ENGINE_2{"proprpm2", PROP_RPM_2, PROP_LEVER_2, PROP_EVENT_2, 280, 60};

class PropRpmTest : public paneltest::ModuleTest {
 protected:
  PropRpmTest() : ModuleTest(ENGINE_PANEL_PATH) {}

  // Values of the key events with this id since the last clear.
  std::vector<std::int32_t> values_of(std::uint32_t id) const {
    std::vector<std::int32_t> out;
    for (const auto& [event, value] : events())
      if (event == id) out.push_back(value);
    return out;
  }

  // Operates the propeller-brake switch of the start panel (below the
  // selector knob's area, which overlaps the top of the switch's).
  void operate_brake(GaugeId starters) {
    ASSERT_TRUE(panel.mouse_down(starters, 160, 175));
    panel.mouse_up();
  }

  // Drags the engine's condition lever on the throttle quadrant to y pixels
  // below the top of its drag area, then forgets the events of the drag.
  void set_cond_lever(GaugeId quadrant, const Engine& engine, int y) {
    ASSERT_TRUE(panel.mouse_down(quadrant, engine.cond_lever_x, engine.cond_lever_top + y));
    panel.mouse_up();
    panel.clear_key_events();
  }

  // Runs one update and returns the two needle values of a dial: the two
  // calls of its needle callback in that update, in order.
  std::vector<double> needle_calls(GaugeId dial) {
    const std::uint64_t before = panel.element(dial, NEEDLE_LIT).calls;
    panel.update();
    EXPECT_EQ(panel.element(dial, NEEDLE_LIT).calls, before + 1);
    EXPECT_EQ(panel.element(dial, NEEDLE_UNLIT).calls, before + 1);
    return {panel.element(dial, NEEDLE_LIT).value, panel.element(dial, NEEDLE_UNLIT).value};
  }
};

// ---------------------------------------------------------------------------
// Needles and readouts

TEST_F(PropRpmTest, DialsTakeNoClicks) {
  const GaugeId one = place("proprpm1");
  const GaugeId two = place("proprpm2");
  EXPECT_FALSE(panel.mouse_down(one, 200, 200));
  EXPECT_FALSE(panel.mouse_down(two, 5, 5));
  EXPECT_TRUE(events().empty());
}

TEST_F(PropRpmTest, EngineOneNeedleIsLimitedToTheDialEngineTwoIsNot) {
  const GaugeId one = place("proprpm1");
  const GaugeId two = place("proprpm2");
  struct Case {
    double rpm, engine_1, engine_2;
  };
  for (const Case& c : {Case{650.5, 650.5, 650.5}, Case{14000.0, 14000.0, 14000.0}, Case{20000.0, 14000.0, 20000.0},
                        Case{-1.0, 0.0, -1.0}, Case{-300.0, 0.0, -300.0}}) {
    SCOPED_TRACE(c.rpm);
    panel.set_var(PROP_RPM_1, c.rpm);
    panel.set_var(PROP_RPM_2, c.rpm);
    panel.update();
    EXPECT_EQ(panel.element(one, NEEDLE_LIT).value, c.engine_1);
    EXPECT_EQ(panel.element(one, NEEDLE_UNLIT).value, c.engine_1);
    EXPECT_EQ(panel.element(two, NEEDLE_LIT).value, c.engine_2);
    EXPECT_EQ(panel.element(two, NEEDLE_UNLIT).value, c.engine_2);
  }
}

TEST_F(PropRpmTest, ReadoutsShowWholePercentPinnedToThreeCharacters) {
  const GaugeId one = place("proprpm1");
  const GaugeId two = place("proprpm2");
  struct Case {
    double rpm;
    const char* text_1;
    double value_1;
    const char* text_2;
    double value_2;
  };
  const Case cases[] = {
      {1200.0, "100", 100.0, "100", 100.0},
      {1199.0, " 99", 1199.0 / 12.0, " 99", 1199.0 / 12.0},
      {0.0, "  0", 0.0, "  0", 0.0},
      {-5.0, "  0", 0.0, "  0", -5.0 / 12.0},  // engine 2: no lower limit, truncated toward zero
      {-12.0, "  0", 0.0, " -1", -1.0},
      {11999.0, "999", 11999.0 / 12.0, "999", 11999.0 / 12.0},
      {12000.0, "999", 1000.0, "999", 1000.0},  // 1000 % does not fit: pinned to 999
      {-1200.0, "  0", 0.0, "-99", -100.0},     // -100 % does not fit: pinned to -99
      {1e15, "999", 1e15 / 12.0, "999", 1e15 / 12.0},
      {-1e15, "  0", 0.0, "-99", -1e15 / 12.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rpm);
    panel.set_var(PROP_RPM_1, c.rpm);
    panel.set_var(PROP_RPM_2, c.rpm);
    // Engine 2's readout shows the speed its needles left on the update before.
    panel.update(2);
    EXPECT_EQ(panel.element(one, READOUT).text, c.text_1);
    EXPECT_EQ(panel.element(one, READOUT).value, c.value_1);
    EXPECT_EQ(panel.element(two, READOUT).text, c.text_2);
    EXPECT_EQ(panel.element(two, READOUT).value, c.value_2);
    EXPECT_FALSE(panel.element(one, READOUT).text_overflow);
    EXPECT_FALSE(panel.element(two, READOUT).text_overflow);
  }
}

// ---------------------------------------------------------------------------
// Governing

// Condition lever in its top detent, propeller lever at 0.9 of travel
// (14742 on the command scale): the lever moves 8 units per percent of error
// outside the band 99.5..100.5 %, nothing inside it.
TEST_F(PropRpmTest, TopDetentGovernsToOneHundredPercent) {
  const GaugeId quadrant = place("throttle.levers");
  for (const Engine* engine : {&ENGINE_1, &ENGINE_2}) {
    SCOPED_TRACE(engine->gauge);
    const GaugeId dial = place(engine->gauge);
    set_cond_lever(quadrant, *engine, 10);  // detent 0
    panel.set_var(engine->lever_token, 0.9);
    struct Case {
      double percent;
      std::vector<std::int32_t> sent;
    };
    const Case cases[] = {
        {102.0, {14726}}, {100.6, {14737}}, {100.5, {}},     {100.4, {}},     {100.0, {}},
        {99.6, {}},       {99.5, {}},       {99.4, {14746}}, {50.0, {15142}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.percent);
      panel.set_var(engine->rpm_token, c.percent * 12.0);
      panel.update();  // engine 2 governs from the speed its needles left
      panel.clear_key_events();
      panel.update();
      EXPECT_EQ(values_of(engine->prop_event), c.sent);
    }
    panel.remove(dial);
  }
}

// Condition levers rest in detent 1 from load: the governed speed follows
// indicated airspeed, 100 % up to 120 knots, 0.29 % less per knot, not below 77 %.
// Lever at half travel (8190) and propeller stopped: the command is 8190 + 8 T.
TEST_F(PropRpmTest, DetentOneSchedulesTheTargetOnAirspeedFromLoad) {
  place("proprpm1");
  place("proprpm2");
  panel.set_var(PROP_LEVER_1, 0.5);
  panel.set_var(PROP_LEVER_2, 0.5);
  struct Case {
    double knots;
    std::int32_t sent;
  };
  for (const Case& c : {Case{-50.0, 8990}, Case{100.0, 8990}, Case{120.0, 8990}, Case{160.0, 8897}, Case{190.0, 8827},
                        Case{200.0, 8806}, Case{300.0, 8806}}) {
    SCOPED_TRACE(c.knots);
    panel.set_var(AIRSPEED, c.knots);
    panel.clear_key_events();
    panel.update();
    EXPECT_EQ(values_of(PROP_EVENT_1), std::vector<std::int32_t>{c.sent});
    EXPECT_EQ(values_of(PROP_EVENT_2), std::vector<std::int32_t>{c.sent});
  }
}

TEST_F(PropRpmTest, FeatherAndFuelOffDetentsNeverGovern) {
  const GaugeId quadrant = place("throttle.levers");
  for (const Engine* engine : {&ENGINE_1, &ENGINE_2}) {
    SCOPED_TRACE(engine->gauge);
    const GaugeId dial = place(engine->gauge);
    panel.set_var(engine->lever_token, 0.5);
    for (int y : {150, 250}) {  // detent 2, detent 3
      SCOPED_TRACE(y);
      set_cond_lever(quadrant, *engine, y);
      for (double rpm : {0.0, 600.0, 1200.0, 1300.0, 5000.0}) {
        panel.set_var(engine->rpm_token, rpm);
        panel.update(2);
        EXPECT_TRUE(values_of(engine->prop_event).empty()) << rpm;
      }
    }
    // Back in detent 1 it governs again.
    set_cond_lever(quadrant, *engine, 100);
    panel.set_var(engine->rpm_token, 0.0);
    panel.update(2);
    EXPECT_FALSE(values_of(engine->prop_event).empty());
    panel.remove(dial);
  }
}

// ---------------------------------------------------------------------------
// Engine-2 propeller brake (switched on the start panel)

TEST_F(PropRpmTest, BrakeRunsTheShownSpeedDownToExactlyZeroOnThe237thCall) {
  const GaugeId starters = place("starters");
  const GaugeId dial = place("proprpm2");
  panel.set_var(PROP_RPM_2, 1200.0);
  panel.set_var(PROP_LEVER_2, 0.5);
  panel.update(3);
  EXPECT_EQ(panel.element(dial, NEEDLE_UNLIT).value, 1200.0);

  operate_brake(starters);
  std::vector<double> shown;  // one entry per needle call since the switch
  for (int u = 0; u < 125; ++u)
    for (double v : needle_calls(dial)) shown.push_back(v);
  for (int n = 1; n <= 236; ++n) {
    EXPECT_NEAR(shown[static_cast<std::size_t>(n - 1)], 1200.0 * std::pow(0.98, n), 1e-9) << "call " << n;
  }
  EXPECT_GT(shown[235], 10.0);
  EXPECT_EQ(shown[236], 0.0) << "the 237th call captures the run-down";
  for (std::size_t i = 236; i < shown.size(); ++i) EXPECT_EQ(shown[i], 0.0) << i;

  // Held: the shown speed stays at zero whatever the real speed, the readout
  // shows zero and (detent 1, 0 knots: target 100 %) the governing asks for
  // 8 x 100 units above the present lever position on every update.
  panel.set_var(PROP_RPM_2, 900.0);
  panel.clear_key_events();
  panel.update(3);
  EXPECT_EQ(panel.element(dial, NEEDLE_LIT).value, 0.0);
  EXPECT_EQ(panel.element(dial, READOUT).text, "  0");
  EXPECT_EQ(values_of(PROP_EVENT_2), (std::vector<std::int32_t>{8990, 8990, 8990}));
}

TEST_F(PropRpmTest, ReleaseRunsTheShownSpeedUpAndThenFollowsTheRealSpeed) {
  const GaugeId starters = place("starters");
  const GaugeId dial = place("proprpm2");
  panel.set_var(PROP_RPM_2, 1200.0);
  operate_brake(starters);
  panel.update(130);
  ASSERT_EQ(panel.element(dial, NEEDLE_UNLIT).value, 0.0);

  operate_brake(starters);
  std::vector<double> shown;
  for (int u = 0; u < 120; ++u)
    for (double v : needle_calls(dial)) shown.push_back(v);
  EXPECT_EQ(shown[0], 24.0);  // from standstill, 2 % of the way
  for (int n = 1; n <= 236; ++n) {
    EXPECT_NEAR(shown[static_cast<std::size_t>(n - 1)], 1200.0 - 1200.0 * std::pow(0.98, n), 1e-9) << n;
  }
  EXPECT_LT(shown[235], 1190.0);
  EXPECT_EQ(shown[236], 1200.0) << "the 237th call captures the run-up";
  EXPECT_EQ(shown[237], 1200.0);

  // Released and settled: every call shows the real speed at once.
  panel.set_var(PROP_RPM_2, 917.25);
  EXPECT_EQ(needle_calls(dial), (std::vector<double>{917.25, 917.25}));
}

// Below about 10.2 rpm one 2 % step already lands within 10 rpm of the end.
TEST_F(PropRpmTest, BrakeTransitionsNearStandstillEndOnTheFirstCall) {
  const GaugeId starters = place("starters");
  const GaugeId dial = place("proprpm2");
  struct Case {
    double rpm;
    double first_engage, first_release;
  };
  for (const Case& c : {Case{10.1, 0.0, 10.1}, Case{10.3, 10.3 * 0.98, 10.3 * 0.02}, Case{0.0, 0.0, 0.0}}) {
    SCOPED_TRACE(c.rpm);
    panel.set_var(PROP_RPM_2, c.rpm);
    panel.update();
    operate_brake(starters);
    EXPECT_NEAR(needle_calls(dial)[0], c.first_engage, 1e-12);
    panel.update(300);
    operate_brake(starters);
    EXPECT_NEAR(needle_calls(dial)[0], c.first_release, 1e-12);
    panel.update(300);
  }
}

TEST_F(PropRpmTest, OperatingTheSwitchMidTransitionRestartsFromTheOtherEnd) {
  const GaugeId starters = place("starters");
  const GaugeId dial = place("proprpm2");
  panel.set_var(PROP_RPM_2, 1200.0);
  panel.update();
  operate_brake(starters);
  panel.update(10);
  ASSERT_GT(panel.element(dial, NEEDLE_UNLIT).value, 500.0);
  // During the run-down: drops to zero and runs up.
  operate_brake(starters);
  EXPECT_EQ(needle_calls(dial), (std::vector<double>{24.0, 24.0 + (1200.0 - 24.0) * 0.02}));
  panel.update(10);
  // During the run-up: jumps to the real speed and runs down.
  operate_brake(starters);
  const std::vector<double> calls = needle_calls(dial);
  EXPECT_EQ(calls[0], 1176.0);
  EXPECT_NEAR(calls[1], 1176.0 * 0.98, 1e-9);
}

// ---------------------------------------------------------------------------
// Lit and unlit sets

TEST_F(PropRpmTest, DialsShowTheLitSetWhileTheTorqueDialLightsThem) {
  const GaugeId torque = place("torque1");  // computes the module's dial lighting
  const GaugeId one = place("proprpm1");
  const GaugeId two = place("proprpm2");
  auto flags = [&](GaugeId g) {
    return std::vector<std::uint32_t>{
        panel.element(g, FACE_LIT).image_flags(), panel.element(g, FACE_UNLIT).image_flags(),
        panel.element(g, NEEDLE_LIT).image_flags(), panel.element(g, NEEDLE_UNLIT).image_flags()};
  };
  const std::vector<std::uint32_t> all_hidden{0x40000005, 0x40000001, 0x40000007, 0x40000003};
  const std::vector<std::uint32_t> lit{0x5, 0x40000001, 0x7, 0x40000003};
  const std::vector<std::uint32_t> unlit{0x40000005, 0x1, 0x40000007, 0x3};
  EXPECT_EQ(flags(one), all_hidden);
  EXPECT_EQ(flags(two), all_hidden);

  struct Case {
    double condition, lighting;
    const std::vector<std::uint32_t>& expected;
  };
  const Case cases[] = {{0.0, 0.0, unlit},  {25.0, 1.0, lit}, {20.0, 1.0, unlit},
                        {25.0, 0.0, unlit}, {25.0, 0.4, lit}, {25.0, -1.0, unlit}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.condition << ", " << c.lighting);
    panel.set_var(0x2f1, c.condition);
    panel.set_var(0xa, c.lighting);
    panel.update();
    EXPECT_EQ(flags(one), c.expected);
    EXPECT_EQ(flags(two), c.expected);
  }
  // Without the torque dial the lighting keeps its last value.
  panel.set_var(0x2f1, 25.0);
  panel.set_var(0xa, 1.0);
  panel.update();
  panel.remove(torque);
  panel.set_var(0xa, 0.0);
  panel.update();
  EXPECT_EQ(flags(one), lit);
}

TEST_F(PropRpmTest, WithoutTheTorqueDialTheDialsStayUnlit) {
  const GaugeId one = place("proprpm1");
  const GaugeId two = place("proprpm2");
  panel.set_var(0x2f1, 25.0);
  panel.set_var(0xa, 1.0);
  // Only the per-update service selects; any other code changes nothing.
  for (std::int32_t code : {0, 1, 5, 7, -1}) {
    panel.call_gauge_callback(one, code, 0xffffffffu);
    EXPECT_TRUE(panel.element(one, FACE_LIT).hidden());
    EXPECT_TRUE(panel.element(one, FACE_UNLIT).hidden());
    EXPECT_TRUE(panel.element(one, NEEDLE_LIT).hidden());
    EXPECT_TRUE(panel.element(one, NEEDLE_UNLIT).hidden());
  }
  panel.update(3);
  for (GaugeId g : {one, two}) {
    EXPECT_TRUE(panel.element(g, FACE_LIT).hidden());
    EXPECT_FALSE(panel.element(g, FACE_UNLIT).hidden());
    EXPECT_TRUE(panel.element(g, NEEDLE_LIT).hidden());
    EXPECT_FALSE(panel.element(g, NEEDLE_UNLIT).hidden());
    EXPECT_FALSE(panel.element(g, 0).hidden());
    EXPECT_FALSE(panel.element(g, READOUT).hidden());
  }
}

// ---------------------------------------------------------------------------
// What other gauges see

// The start panel pulses a propeller lever (16000 then 0) on every update
// while its engine is past the start threshold, the condition lever is drawn
// at exactly 0 and the propeller turns faster than 50 rpm. Without the
// throttle quadrant the drawn positions keep their 0.0 from load, so the
// pulse shows whether the start panel sees the propeller turning.
TEST_F(PropRpmTest, PropellerSpeedsReadZeroUntilTheirDialIsPlaced) {
  place("starters");
  panel.set_var(0x237, 800.0);
  panel.set_var(0x241, 800.0);
  panel.set_var(PROP_RPM_1, 1200.0);
  panel.set_var(PROP_RPM_2, 1200.0);
  panel.update(3);
  EXPECT_TRUE(values_of(PROP_EVENT_1).empty());
  EXPECT_TRUE(values_of(PROP_EVENT_2).empty());

  for (const Engine* engine : {&ENGINE_1, &ENGINE_2}) {
    SCOPED_TRACE(engine->gauge);
    place(engine->gauge);
    panel.update();
    panel.clear_key_events();
    panel.update();
    // At 100 % the dial itself does not govern, so the pulse is all there is.
    EXPECT_EQ(values_of(engine->prop_event), (std::vector<std::int32_t>{16000, 0}));
  }
}

TEST_F(PropRpmTest, ThePulseStopsOnceTheQuadrantDrawsTheConditionLevers) {
  place("starters");
  place("proprpm1");
  panel.set_var(0x237, 800.0);
  panel.set_var(PROP_RPM_1, 1200.0);
  panel.update(2);
  EXPECT_EQ(values_of(PROP_EVENT_1), (std::vector<std::int32_t>{16000, 0}));
  place("throttle.levers");
  panel.update();
  panel.clear_key_events();
  panel.update();
  EXPECT_TRUE(values_of(PROP_EVENT_1).empty());
}

}  // namespace
}  // namespace proprpm
