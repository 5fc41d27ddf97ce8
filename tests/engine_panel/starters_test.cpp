// The engine start panel driven through the host: the start sequence at every
// selector position, the first-start rule, the start threshold, the
// propeller-lever pulse, and the propeller brake with its lights.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "panel_test_support.h"

// Named, then anonymous: the module's test files are compiled together.
namespace starters {
namespace {

// Elements in tree order.
constexpr std::size_t SELECTOR_KNOB = 1;
constexpr std::size_t START_1_BUTTON = 2;
constexpr std::size_t START_2_BUTTON = 3;
constexpr std::size_t BRAKE_SWITCH = 4;
constexpr std::size_t PROP_BRK_LIGHT = 5;
constexpr std::size_t UNLOCK_LIGHT = 6;
constexpr std::size_t READY_LIGHT = 7;

// Button and light images.
constexpr double DARK = 0.0;
constexpr double ON = 1.0;
constexpr double FAIL = 2.0;
constexpr double LIT = 0.0;
constexpr double OUT = 1.0;

constexpr std::uint32_t KEY_THROTTLE_2 = 0x1011D;
constexpr std::uint32_t TOKEN_PROP_RPM_2 = 0x2c4;

// What differs between the two engines.
struct Engine {
  const char* name;
  std::uint32_t starter_token;  // > 0: the ON legend
  std::uint32_t start_token;    // complete above 700
  std::uint32_t start_key;
  std::uint32_t prop_lever_key;
  std::uint32_t prop_rpm_token;  // read by the engine's propeller gauge
  const char* prop_gauge;
  std::size_t button;
  int click_x;
};

const Engine ENGINE_1 = {"Engine1", 0x233, 0x237, 0x1018C, 0x10183, 0x2bc, "proprpm1", START_1_BUTTON, 20};
const Engine ENGINE_2 = {"Engine2", 0x23D, 0x241, 0x10192, 0x10184, 0x2c4, "proprpm2", START_2_BUTTON, 250};

void PrintTo(const Engine* engine, std::ostream* os) { *os << engine->name; }

class StartersTest : public paneltest::ModuleTest {
 protected:
  StartersTest() : ModuleTest(ENGINE_PANEL_PATH) {}

  void place_starters() { gauge = place("starters"); }

  void click(int x, int y) {
    ASSERT_TRUE(panel.mouse_down(gauge, x, y)) << "no area at " << x << ", " << y;
    panel.mouse_up();
  }
  void press_start(const Engine& engine) { click(engine.click_x, 80); }
  void knob_down() { click(120, 100); }
  void knob_up() { click(180, 100); }
  void click_brake() { click(150, 160); }
  // Turns the selector from wherever it is to `position`.
  void select(int position) {
    for (int i = 0; i < 5; ++i) knob_down();
    for (int i = 0; i < position; ++i) knob_up();
  }

  const panelhost::ElementView& element(std::size_t index) { return panel.element(gauge, index); }

  int count_events(std::uint32_t id) {
    int count = 0;
    for (const auto& event : events()) count += event.first == id ? 1 : 0;
    return count;
  }

  // Completes a start of the engine once, so its first-start flag falls.
  void complete_first_start(const Engine& engine) {
    panel.set_var(engine.start_token, 701.0);
    panel.update();
    panel.set_var(engine.start_token, 0.0);
    panel.update();
    panel.clear_key_events();
  }

  panelhost::GaugeId gauge = 0;
};

// ---------------------------------------------------------------------------
// Selector

TEST_F(StartersTest, SelectorStartsAtOffAndStopsAtItsEnds) {
  place_starters();
  panel.update();
  EXPECT_EQ(element(SELECTOR_KNOB).value, 4.0);
  // (clockwise?, position after the click)
  const std::pair<bool, double> steps[] = {{true, 5.0},  {true, 5.0},  {false, 4.0}, {false, 3.0}, {false, 2.0},
                                           {false, 1.0}, {false, 0.0}, {false, 0.0}, {true, 1.0}};
  for (const auto& [up, position] : steps) {
    if (up) {
      knob_up();
    } else {
      knob_down();
    }
    panel.update();
    EXPECT_EQ(element(SELECTOR_KNOB).value, position);
  }
}

// ---------------------------------------------------------------------------
// Start sequence at each selector position

struct SequenceCase {
  const Engine* engine;
  int position;
  bool first_start;
  int commands;  // start commands over three updates after one press
  double image;  // button image after them, starter running
};

void PrintTo(const SequenceCase& c, std::ostream* os) {
  *os << c.engine->name << " position " << c.position << (c.first_start ? " first start" : " restart");
}

class StartSequence : public StartersTest, public ::testing::WithParamInterface<SequenceCase> {};

TEST_P(StartSequence, CommandsAndLegendFollowTheSelector) {
  const SequenceCase& c = GetParam();
  const Engine& engine = *c.engine;
  place_starters();
  if (!c.first_start) complete_first_start(engine);
  select(c.position);
  panel.set_var(engine.starter_token, 1.0);
  panel.set_var(engine.start_token, 300.0);
  press_start(engine);
  panel.update(3);
  EXPECT_EQ(count_events(engine.start_key), c.commands);
  EXPECT_EQ(events().size(), static_cast<std::size_t>(c.commands));
  for (const auto& event : events()) EXPECT_EQ(event.second, 0);
  EXPECT_EQ(element(engine.button).value, c.image);
}

std::vector<SequenceCase> sequence_cases() {
  std::vector<SequenceCase> cases;
  for (const Engine* engine : {&ENGINE_1, &ENGINE_2}) {
    // position, first start: commands and image; then the same after a completed start
    cases.push_back({engine, 0, true, 3, ON});    // START A+B keeps the command going
    cases.push_back({engine, 1, true, 1, FAIL});  // START B: one command, then FAIL
    cases.push_back({engine, 2, true, 1, FAIL});  // START A: the same
    cases.push_back({engine, 3, true, 1, ON});    // CRANK: one command per press
    cases.push_back({engine, 4, true, 0, ON});    // OFF & START ABORT
    cases.push_back({engine, 5, true, 0, ON});    // CONT RELIGHT
    cases.push_back({engine, 0, false, 3, ON});
    cases.push_back({engine, 1, false, 3, ON});
    cases.push_back({engine, 2, false, 3, ON});
    cases.push_back({engine, 3, false, 1, ON});
    cases.push_back({engine, 4, false, 0, ON});
    cases.push_back({engine, 5, false, 0, ON});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Positions, StartSequence, ::testing::ValuesIn(sequence_cases()),
                         [](const ::testing::TestParamInfo<SequenceCase>& case_info) {
                           const SequenceCase& c = case_info.param;
                           return std::string(c.engine->name) + "Position" + std::to_string(c.position) +
                                  (c.first_start ? "FirstStart" : "Restart");
                         });

TEST_F(StartersTest, PressAtOffAfterLoadLeavesNothingPending) {
  place_starters();
  press_start(ENGINE_1);
  press_start(ENGINE_2);
  panel.update(2);
  EXPECT_TRUE(events().empty());
  // Nothing was pending: turning to START A+B sends nothing either.
  select(0);
  panel.update(2);
  EXPECT_TRUE(events().empty());
  EXPECT_EQ(element(START_1_BUTTON).value, DARK);
  EXPECT_EQ(element(START_2_BUTTON).value, DARK);
}

TEST_F(StartersTest, CrankSendsOneCommandPerPress) {
  place_starters();
  select(3);
  for (int press = 1; press <= 3; ++press) {
    press_start(ENGINE_1);
    panel.update(4);
    EXPECT_EQ(count_events(ENGINE_1.start_key), press);
  }
}

TEST_F(StartersTest, StartValueOfExactly700NeitherCommandsNorCompletes) {
  place_starters();
  select(0);
  press_start(ENGINE_1);
  panel.set_var(ENGINE_1.start_token, 700.0);
  panel.update(2);
  EXPECT_EQ(count_events(ENGINE_1.start_key), 0);
  // Still pending: below the threshold the command resumes.
  panel.set_var(ENGINE_1.start_token, 699.9);
  panel.update();
  EXPECT_EQ(count_events(ENGINE_1.start_key), 1);
  // Above it the start completes and the command stops for good.
  panel.set_var(ENGINE_1.start_token, 700.1);
  panel.update();
  panel.set_var(ENGINE_1.start_token, 0.0);
  panel.update(2);
  EXPECT_EQ(count_events(ENGINE_1.start_key), 1);
}

TEST_F(StartersTest, ExactlyAt700TheFirstStartRuleStillApplies) {
  place_starters();
  select(2);  // START A
  press_start(ENGINE_2);
  panel.set_var(ENGINE_2.start_token, 700.0);
  panel.update();
  EXPECT_EQ(element(START_2_BUTTON).value, FAIL);  // not completed: still a first start
  EXPECT_TRUE(events().empty());
}

TEST_F(StartersTest, FailStaysLitThroughAStartAtAPlusBUntilCrank) {
  place_starters();
  select(2);  // START A, first start
  press_start(ENGINE_1);
  panel.update(2);
  EXPECT_EQ(count_events(ENGINE_1.start_key), 1);
  EXPECT_EQ(element(START_1_BUTTON).value, FAIL);
  panel.clear_key_events();

  knob_down();
  knob_down();  // START A+B
  press_start(ENGINE_1);
  panel.update(3);
  EXPECT_EQ(count_events(ENGINE_1.start_key), 3);
  EXPECT_EQ(element(START_1_BUTTON).value, FAIL);

  panel.set_var(ENGINE_1.start_token, 800.0);  // started
  panel.clear_key_events();
  panel.update(2);
  EXPECT_EQ(count_events(ENGINE_1.start_key), 0);
  EXPECT_EQ(element(START_1_BUTTON).value, FAIL);

  for (int position = 1; position <= 2; ++position) {
    knob_up();
    panel.update();
    EXPECT_EQ(element(START_1_BUTTON).value, FAIL) << "position " << position;
  }
  knob_up();  // CRANK
  panel.update();
  EXPECT_EQ(element(START_1_BUTTON).value, DARK);
}

TEST_F(StartersTest, SelectorBeyondStartACancelsAPendingStart) {
  place_starters();
  select(0);
  press_start(ENGINE_2);
  panel.update();
  EXPECT_EQ(count_events(ENGINE_2.start_key), 1);
  select(4);
  panel.update();
  select(0);
  panel.update(2);
  EXPECT_EQ(count_events(ENGINE_2.start_key), 1);
}

TEST_F(StartersTest, ButtonShowsOnWhileTheStarterRuns) {
  place_starters();
  const std::pair<double, double> cases[] = {{0.0, DARK}, {0.001, ON}, {-1.0, DARK}, {5.0, ON}};
  for (const auto& [starter, image] : cases) {
    panel.set_var(ENGINE_1.starter_token, starter);
    panel.set_var(ENGINE_2.starter_token, starter);
    panel.update();
    EXPECT_EQ(element(START_1_BUTTON).value, image) << starter;
    EXPECT_EQ(element(START_2_BUTTON).value, image) << starter;
  }
}

// ---------------------------------------------------------------------------
// Propeller-lever pulse after a completed start

class PropLeverPulse : public StartersTest, public ::testing::WithParamInterface<const Engine*> {};

TEST_P(PropLeverPulse, SentOnEveryUpdateWhileStartedFeatheredAndTurning) {
  const Engine& engine = *GetParam();
  place(engine.prop_gauge);  // publishes the propeller speed
  place_starters();
  // 100 %: inside the governing band, so the propeller gauge itself sends nothing.
  panel.set_var(engine.prop_rpm_token, 1200.0);
  panel.update();  // the propeller gauge settles on its speed
  panel.clear_key_events();
  panel.set_var(engine.start_token, 750.0);
  panel.update(3);
  std::vector<std::pair<std::uint32_t, std::int32_t>> expected;
  for (int i = 0; i < 3; ++i) {
    expected.emplace_back(engine.prop_lever_key, 16000);
    expected.emplace_back(engine.prop_lever_key, 0);
  }
  EXPECT_EQ(events(), expected);
}

TEST_P(PropLeverPulse, NotSentWhileThePropellerTurnsAt50OrLess) {
  const Engine& engine = *GetParam();
  place(engine.prop_gauge);
  place_starters();
  panel.set_var(engine.prop_rpm_token, 50.0);
  panel.set_var(engine.start_token, 750.0);
  panel.update(3);
  // The propeller gauge's own governing may move the lever; the pulse's
  // 16000 must not appear.
  for (const auto& event : events()) EXPECT_NE(event.second, 16000);
}

TEST_P(PropLeverPulse, NotSentWithoutThePropellerGauge) {
  const Engine& engine = *GetParam();
  place_starters();
  panel.set_var(engine.prop_rpm_token, 1200.0);  // nobody publishes it: 0 rpm
  panel.set_var(engine.start_token, 750.0);
  panel.update(2);
  EXPECT_TRUE(events().empty());
}

INSTANTIATE_TEST_SUITE_P(Engines, PropLeverPulse, ::testing::Values(&ENGINE_1, &ENGINE_2),
                         [](const ::testing::TestParamInfo<const Engine*>& case_info) {
                           return std::string(case_info.param->name);
                         });

// ---------------------------------------------------------------------------
// Propeller brake

TEST_F(StartersTest, LightsAtLoad) {
  place_starters();
  panel.update();
  EXPECT_EQ(element(BRAKE_SWITCH).value, 0.0);
  EXPECT_EQ(element(PROP_BRK_LIGHT).value, OUT);
  EXPECT_EQ(element(UNLOCK_LIGHT).value, OUT);
  // Condition lever 2 still drawn at 0.0 (the quadrant has not run): READY.
  EXPECT_EQ(element(READY_LIGHT).value, LIT);
  EXPECT_TRUE(events().empty());
}

TEST_F(StartersTest, BrakeSwitchTogglesAndKeepsMovingRaised) {
  place_starters();
  click_brake();
  panel.update();
  EXPECT_EQ(element(BRAKE_SWITCH).value, 1.0);
  EXPECT_EQ(element(UNLOCK_LIGHT).value, LIT);
  EXPECT_EQ(element(READY_LIGHT).value, OUT);
  click_brake();  // again before any run-down: released, still moving
  panel.clear_key_events();
  panel.update();
  EXPECT_EQ(element(BRAKE_SWITCH).value, 0.0);
  EXPECT_EQ(element(UNLOCK_LIGHT).value, LIT);
  EXPECT_EQ(element(READY_LIGHT).value, OUT);
  EXPECT_EQ(element(PROP_BRK_LIGHT).value, OUT);
  EXPECT_TRUE(events().empty());
}

TEST_F(StartersTest, BrakeHoldsTheStoppedPropellerAndEngine2ThrottleAtZero) {
  place("proprpm2");  // runs the indicated speed down
  place_starters();
  panel.set_var(TOKEN_PROP_RPM_2, 1200.0);
  panel.update();
  click_brake();
  panel.update();
  EXPECT_EQ(element(PROP_BRK_LIGHT).value, OUT);
  EXPECT_EQ(element(UNLOCK_LIGHT).value, LIT);
  EXPECT_EQ(count_events(KEY_THROTTLE_2), 0);

  // The run-down ends well within 200 updates (two needle calls per update).
  int updates = 0;
  while (element(PROP_BRK_LIGHT).value != LIT && updates < 200) {
    panel.update();
    ++updates;
  }
  EXPECT_LT(updates, 200);
  EXPECT_EQ(element(UNLOCK_LIGHT).value, OUT);
  EXPECT_EQ(element(READY_LIGHT).value, LIT);
  EXPECT_EQ(count_events(KEY_THROTTLE_2), 1);

  // From now on every update holds the engine-2 throttle at 0.
  panel.clear_key_events();
  panel.update(3);
  const std::vector<std::pair<std::uint32_t, std::int32_t>> expected(3, {KEY_THROTTLE_2, 0});
  std::vector<std::pair<std::uint32_t, std::int32_t>> throttle;
  for (const auto& event : events()) {
    if (event.first == KEY_THROTTLE_2) throttle.push_back(event);
  }
  EXPECT_EQ(throttle, expected);

  // Released: the light goes out and the commands stop.
  click_brake();
  panel.clear_key_events();
  panel.update();
  EXPECT_EQ(element(PROP_BRK_LIGHT).value, OUT);
  EXPECT_EQ(element(UNLOCK_LIGHT).value, LIT);
  EXPECT_EQ(count_events(KEY_THROTTLE_2), 0);
}

TEST_F(StartersTest, ReadyFollowsTheDrawnConditionLever2) {
  place("throttle.levers");
  place_starters();
  panel.update(50);
  // The quadrant draws condition lever 2 toward 50 in its initial detent:
  // no longer below 1.0.
  EXPECT_EQ(element(READY_LIGHT).value, OUT);
}

}  // namespace
}  // namespace starters
