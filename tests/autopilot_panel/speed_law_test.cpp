// The IAS speed law: with IAS engaged, the module holds the airspeed target by
// nudging the host's vertical-speed target, paced by the host's tick count.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <utility>
#include <vector>

#include "panel_test_support.h"

// Named, then anonymous: the module's test files are compiled together.
namespace speed_law {
namespace {

using Nudges = std::vector<std::uint32_t>;

constexpr std::uint32_t TICK = 0x1, AIRSPEED = 0x3d, VERTICAL_SPEED = 0x41, ALT_HOLD = 0x6c, ALT_TARGET = 0x6d,
                        SPD_TARGET = 0x74, VS_TARGET = 0x78;
constexpr std::uint32_t UP = 0x10166, DOWN = 0x10167;
constexpr double TARGET = 180.0;
constexpr int IAS_X = 183, IAS_Y = 29;  // centre of the IAS button
constexpr std::size_t SPEED_LAW = 1;    // the law's element in `Autopilot controls`

class SpeedLaw : public paneltest::ModuleTest {
 protected:
  SpeedLaw() : ModuleTest(AUTOPILOT_PANEL_PATH), controls(place("Autopilot controls")) {
    // Far below the selected altitude, so IAS never captures here.
    panel.set_var(ALT_TARGET, 20000.0);
    panel.set_var(SPD_TARGET, TARGET);
  }

  void press_ias() {
    ASSERT_TRUE(panel.mouse_down(controls, IAS_X, IAS_Y));
    panel.mouse_up();
  }

  // Reads the airspeed target and engages IAS with the host's altitude hold on.
  void engage_ias() {
    panel.set_var(TICK, 50.0);
    panel.update();
    press_ias();
    panel.set_var(ALT_HOLD, 1.0);
  }

  // One update at the given tick count and airspeed; the nudges it sent.
  Nudges update_at(double tick, double airspeed) {
    panel.set_var(TICK, tick);
    panel.set_var(AIRSPEED, airspeed);
    panel.clear_key_events();
    panel.update();
    return nudges();
  }

  Nudges nudges() const {
    Nudges out;
    for (const auto& event : panel.key_events()) {
      if (event.id == UP || event.id == DOWN) out.push_back(event.id);
    }
    return out;
  }

  // Two runs at a steady airspeed, 7 ticks apart from `tick`: afterwards the
  // law remembers that airspeed and a trend of 0.
  void settle(double airspeed, double tick) {
    update_at(tick, airspeed);
    update_at(tick + 7.0, airspeed);
  }

  panelhost::GaugeId controls;
};

// ---------------------------------------------------------------------------
// Nudges of one run from a steady airspeed

struct NudgeCase {
  double error;           // airspeed minus target, kt
  double vertical_speed;  // token 0x41
  double vs_target;       // token 0x78
  Nudges sent;
  double change = 0.0;  // kt gained since the law settled: a trend of change x 21 / 2
};

void PrintTo(const NudgeCase& c, std::ostream* os) {
  *os << c.error << " kt, V " << c.vertical_speed << ", Vt " << c.vs_target << ", change " << c.change;
}

class SteadyRun : public SpeedLaw, public ::testing::WithParamInterface<NudgeCase> {};

TEST_P(SteadyRun, NudgesTowardsTheWantedVerticalSpeed) {
  const NudgeCase& c = GetParam();
  engage_ias();
  settle(TARGET + c.error - c.change, 100.0);
  panel.set_var(VERTICAL_SPEED, c.vertical_speed);
  panel.set_var(VS_TARGET, c.vs_target);
  EXPECT_EQ(update_at(114.0, TARGET + c.error), c.sent);
}

// The wanted vertical speed is 0.77 x V +/- e^2 x 4000 / 2800 + trend x 50,
// e the error of the mean of the last two samples: with no trend 7 kt gives
// exactly 70. From 6 kt to 8 kt fast the mean is 7 kt and the trend
// (8 - 6) x 21 / 2 = 21 adds 1050: 1120 (slow, the mirror: -70 - 1050).
INSTANTIATE_TEST_SUITE_P(AutopilotSpeedLaw, SteadyRun,
                         ::testing::Values(NudgeCase{0.0, 0.0, 0.0, {}},              // on speed
                                           NudgeCase{5.0, 0.0, 0.0, {UP}},            // fast
                                           NudgeCase{15.0, 0.0, 0.0, {UP, UP}},       // more than 10 kt fast
                                           NudgeCase{-5.0, 0.0, 0.0, {DOWN}},         // slow
                                           NudgeCase{-15.0, 0.0, 0.0, {DOWN, DOWN}},  // more than 10 kt slow
                                           NudgeCase{10.0, 0.0, 0.0, {UP}},           // exactly 10 kt: one
                                           NudgeCase{10.5, 0.0, 0.0, {UP, UP}}, NudgeCase{-10.0, 0.0, 0.0, {DOWN}},
                                           NudgeCase{-10.5, 0.0, 0.0, {DOWN, DOWN}},
                                           NudgeCase{7.0, 0.0, 70.0, {UP}},  // host target at the wanted value
                                           NudgeCase{7.0, 0.0, 70.5, {}},    // already above it
                                           NudgeCase{-7.0, 0.0, -70.0, {DOWN}},
                                           NudgeCase{-7.0, 0.0, -70.5, {}},     // already below it
                                           NudgeCase{7.0, 100.0, 146.5, {UP}},  // 0.77 x 100 + 70 = 147
                                           NudgeCase{7.0, 100.0, 147.5, {}}, NudgeCase{-7.0, -100.0, -146.5, {DOWN}},
                                           NudgeCase{-7.0, -100.0, -147.5, {}},
                                           NudgeCase{15.0, 0.0, 1000.0, {}},        // far fast but target already high
                                           NudgeCase{8.0, 0.0, 1120.0, {UP}, 2.0},  // gaining speed
                                           NudgeCase{8.0, 0.0, 1120.5, {}, 2.0},
                                           NudgeCase{-8.0, 0.0, -1120.0, {DOWN}, -2.0},  // losing speed
                                           NudgeCase{-8.0, 0.0, -1120.5, {}, -2.0}));

TEST_F(SpeedLaw, AnticipatesTheTrend) {
  engage_ias();
  settle(TARGET + 10.0, 100.0);
  // Still 4 kt fast but losing speed quickly: the law already asks for less climb.
  EXPECT_EQ(update_at(114.0, TARGET + 4.0), (Nudges{DOWN}));
}

TEST_F(SpeedLaw, FirstRunAfterLoadStartsFromAnEmptyMemory) {
  // The memory starts at 0 kt, so the first run sees a large gain of speed.
  engage_ias();
  EXPECT_EQ(update_at(51.0, TARGET), (Nudges{UP}));
}

TEST_F(SpeedLaw, UsesTheAirspeedTargetOfThePreviousUpdate) {
  engage_ias();
  settle(TARGET, 100.0);
  EXPECT_EQ(update_at(113.0, TARGET), Nudges{});
  panel.set_var(SPD_TARGET, TARGET - 10.0);
  EXPECT_EQ(update_at(114.0, TARGET), Nudges{});  // runs with the old target
  EXPECT_EQ(panel.element(controls, SPEED_LAW).value, TARGET);
  EXPECT_EQ(update_at(121.0, TARGET), (Nudges{UP}));
}

// ---------------------------------------------------------------------------
// Pacing by the tick count

TEST_F(SpeedLaw, TickTestIsStrict) {
  engage_ias();
  settle(TARGET + 15.0, 100.0);  // last run at 107: next due after 113
  EXPECT_EQ(update_at(113.0, TARGET + 15.0), Nudges{});
  EXPECT_EQ(update_at(114.0, TARGET + 15.0), (Nudges{UP, UP}));
}

TEST_F(SpeedLaw, RunsAtMostOnceInSevenTicks) {
  engage_ias();
  settle(TARGET + 15.0, 100.0);
  panel.set_var(TICK, 108.0);
  panel.clear_key_events();
  std::vector<double> run_ticks;
  for (int i = 0; i < 23; ++i) {  // ticks 108 to 130, host advancing the count
    const double tick = panel.var(TICK);
    const std::size_t before = nudges().size();
    panel.update();
    if (nudges().size() > before) run_ticks.push_back(tick);
  }
  EXPECT_EQ(run_ticks, (std::vector<double>{114.0, 121.0, 128.0}));
}

TEST_F(SpeedLaw, NextDueTick65535WrapsTo9) {
  engage_ias();
  settle(TARGET + 15.0, 65522.0);  // last run at 65529: due after 65535, wrapped to 9
  EXPECT_EQ(update_at(9.0, TARGET + 15.0), Nudges{});
  EXPECT_EQ(update_at(10.0, TARGET + 15.0), (Nudges{UP, UP}));
}

TEST_F(SpeedLaw, NextDueTickOf65532DoesNotWrap) {
  engage_ias();
  settle(TARGET + 15.0, 65519.0);  // last run at 65526: due after 65532
  EXPECT_EQ(update_at(65532.0, TARGET + 15.0), Nudges{});
  EXPECT_EQ(update_at(65533.0, TARGET + 15.0), (Nudges{UP, UP}));
}

TEST_F(SpeedLaw, RunsEveryUpdateUntilTheHostCountWraps) {
  engage_ias();
  settle(TARGET + 15.0, 65522.0);  // due after 9
  panel.set_var(TICK, 65530.0);
  panel.clear_key_events();
  std::vector<double> run_ticks;
  for (int i = 0; i < 30; ++i) {  // 65530 .. 65535, then 0 .. 23
    const double tick = panel.var(TICK);
    const std::size_t before = nudges().size();
    panel.update();
    if (nudges().size() > before) run_ticks.push_back(tick);
  }
  // The run at 65535 leaves it due after 65541, that is 15.
  EXPECT_EQ(run_ticks, (std::vector<double>{65530.0, 65531.0, 65532.0, 65533.0, 65534.0, 65535.0, 16.0, 23.0}));
}

TEST_F(SpeedLaw, ReengagingKeepsTheDueTickAndTheMemory) {
  engage_ias();
  settle(TARGET, 1000.0);  // due after 1013, remembers 180 kt and no trend
  press_ias();             // off
  update_at(1008.0, TARGET);
  press_ias();                                            // on again
  EXPECT_EQ(update_at(1010.0, TARGET + 15.0), Nudges{});  // not due yet
  EXPECT_EQ(update_at(1014.0, TARGET), Nudges{});         // on speed, no trend: nothing
}

// ---------------------------------------------------------------------------
// Every update, whatever the mode

TEST_F(SpeedLaw, IdleWithoutIasButStillReadsAndSignalsEveryUpdate) {
  panel.set_var(VERTICAL_SPEED, -500.0);
  panel.set_var(VS_TARGET, 2000.0);
  panel.clear_key_events();
  for (double tick : {10.0, 30.0, 60.0}) update_at(tick, TARGET + 30.0);
  panel.clear_key_events();
  panel.update(5);
  EXPECT_EQ(nudges(), Nudges{});
  std::vector<std::pair<std::uint32_t, std::int32_t>> expected(5, {0x10162, 0});
  EXPECT_EQ(events(), expected);

  // The airspeed looked up on the last update is what IAS engages with.
  panel.set_var(AIRSPEED, 123.9);
  panel.update();
  panel.clear_key_events();
  press_ias();
  ASSERT_FALSE(events().empty());
  EXPECT_EQ(events().front(), (std::pair<std::uint32_t, std::int32_t>{0x101f5, 123}));
}

}  // namespace
}  // namespace speed_law
