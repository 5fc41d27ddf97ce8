// The autopilot mode-control panel, operated as a pilot would: buttons pressed
// in their areas, host values set, lamps and key events read back.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "panel_test_support.h"

// Named, then anonymous: the module's test files are compiled together.
namespace mode_panel {
namespace {

using Events = std::vector<std::pair<std::uint32_t, std::int32_t>>;

// Host tokens.
constexpr std::uint32_t AIRSPEED = 0x3d, ALTITUDE = 0x4a, AP_MASTER = 0x67, NAV_HOLD = 0x69, HDG_HOLD = 0x6a,
                        ALT_HOLD = 0x6c, ALT_TARGET = 0x6d, APP_HOLD = 0x70, LOWER_LEFT = 0x71, YAW_DAMPER = 0x72,
                        SPD_TARGET = 0x74, CYCLE_TOKEN = 0x318;

// Element positions of `Autopilot controls` in update order.
enum : std::size_t {
  // Index 0 is the background and indices 1 and 2 are the hidden strings; the lamps follow in
  // controls_row's order.
  SPEED_LAW = 1,
  READBACK,
  IAS_LAMP,
  ALT_LAMP,
  AP_LAMP,
  APP_LAMP,
  LOWER_LEFT_LAMP,
  CYCLE_LAMP,
  HDG_LAMP,
  NAV_LAMP,
  ALTSEL_LAMP,
  YD_LAMP,
  GROUP_LAMP,
  SPARE_LAMP
};

// Centres of the button areas, in gauge pixels.
struct Button {
  const char* name;
  int x, y;
};
// Each centre is its box's corner plus half its size. For example, the group box at 99,52, 50 by
// 28, gives 124,66, and the cycle box at 279,134 gives 304,148.
constexpr Button ALT_BUTTON{"ALT", 183, 108}, IAS_BUTTON{"IAS", 183, 29}, AP_BUTTON{"AP", 301, 29},
    APP_BUTTON{"APP", 64, 108}, LOWER_LEFT_BUTTON{"lower-left", 64, 148}, CYCLE_BUTTON{"cycle", 304, 148},
    HDG_BUTTON{"HDG", 64, 29}, NAV_BUTTON{"NAV", 64, 69}, ALTSEL_BUTTON{"ALTSEL", 186, 69}, YD_BUTTON{"YD", 304, 69},
    GROUP_BUTTON{"group", 124, 66};

// The vertical modes that lit_mode() reads from the IAS, ALTSEL and ALT lamps.
enum class Mode { NONE, IAS, ALTSEL, ALT };

// Feeds the parameterised test names and PrintTo. "?" is returned only for a value outside the
// four enumerators.
const char* mode_name(Mode mode) {
  switch (mode) {
    case Mode::NONE:
      return "none";
    case Mode::IAS:
      return "IAS";
    case Mode::ALTSEL:
      return "ALTSEL";
    case Mode::ALT:
      return "ALT";
  }
  return "?";
}

class ModePanel : public paneltest::ModuleTest {
 protected:
  // The controls gauge is placed once, and every press and lamp read targets it.
  ModePanel() : ModuleTest(AUTOPILOT_PANEL_PATH), controls(place("Autopilot controls")) {}

  // A host autopilot that answers the module's commands: the altitude hold
  // toggles on 0x10107 and goes off on 0x10118; 0x1024c and 0x101f5 set the
  // altitude-hold and airspeed targets.
  void simulate_host_autopilot() {
    // The handler runs as each key event arrives, so the host values it sets are already in place
    // at the next update. 0x10107 flips the hold between 0 and 1. Tests that skip this method see
    // only the events, never a host reaction.
    panel.on_key_event = [this](const panelhost::KeyEvent& event) {
      if (event.id == 0x10107) panel.set_var(ALT_HOLD, panel.var(ALT_HOLD) != 0.0 ? 0.0 : 1.0);
      if (event.id == 0x10118) panel.set_var(ALT_HOLD, 0.0);
      if (event.id == 0x1024c) panel.set_var(ALT_TARGET, event.value);
      if (event.id == 0x101f5) panel.set_var(SPD_TARGET, event.value);
    };
  }

  void press(const Button& button) {
    // A miss fails the test, but an ASSERT inside a helper returns only from press, so the test
    // body keeps running.
    ASSERT_TRUE(panel.mouse_down(controls, button.x, button.y)) << button.name;
    panel.mouse_up();
  }

  // Reads the value the lamp took at the last update, not the current host value.
  double lamp(std::size_t index) const { return panel.element(controls, index).value; }

  // The vertical mode the lamps show after the last update; at most one lit.
  Mode lit_mode() const {
    // Only exactly 1.0 counts as lit.
    const bool ias = lamp(IAS_LAMP) == 1.0, altsel = lamp(ALTSEL_LAMP) == 1.0, alt = lamp(ALT_LAMP) == 1.0;
    // The check is EXPECT, so a doubly lit panel is still reported, using the precedence IAS,
    // ALTSEL, ALT.
    EXPECT_LE(int(ias) + int(altsel) + int(alt), 1) << "more than one vertical mode lit";
    if (ias) return Mode::IAS;
    if (altsel) return Mode::ALTSEL;
    if (alt) return Mode::ALT;
    return Mode::NONE;
  }

  // Key events since the last clear, without the speed law's per-update event.
  Events commands() const {
    Events out;
    for (const auto& event : events()) {
      // 0x10162 is dropped because the speed law sends it on every update, regardless of buttons.
      if (event.first != 0x10162) out.push_back(event);
    }
    return out;
  }

  panelhost::GaugeId controls;
};

// ---------------------------------------------------------------------------
// The vertical-mode state table

enum class Action {
  // row_name indexes its actions array by the enumerator's value, so both lists must keep the same
  // order.
  PRESS_IAS,
  PRESS_ALTSEL,
  PRESS_ALT,
  HOST_HOLD_ON_FAR,   // host altitude hold switched on from outside, far from its target
  HOST_HOLD_ON_NEAR,  // ... within 100 ft of its target
  REACH_BAND,         // the aircraft comes within 100 ft of the hold target
  HOST_HOLD_OFF,      // host altitude hold switched off from outside
  TURN_ALT_KNOB,
};

struct Row {
  Mode from;
  Action action;
  Mode to;
  // These are the expected events after commands() and the test body have removed the speed law's
  // events.
  Events commands;
};

// Produces names such as "none_PressIas_IAS", made of letters and underscores only, as parameter
// names require.
std::string row_name(const ::testing::TestParamInfo<Row>& info) {
  const char* actions[] = {"PressIas",       "PressAltsel", "PressAlt",    "HostHoldOnFar",
                           "HostHoldOnNear", "ReachBand",   "HostHoldOff", "TurnAltKnob"};
  return std::string(mode_name(info.param.from)) + "_" + actions[static_cast<int>(info.param.action)] + "_" +
         mode_name(info.param.to);
}

// Aircraft at 5000.9 ft doing 200.7 kt; the host's altitude-hold target of the
// first update, 10000 ft, becomes the selected altitude.
constexpr double START_ALTITUDE = 5000.9;
constexpr double SELECTED = 10000.0;
// TARGET_PRESENT is START_ALTITUDE truncated (5000.9 to 5000), and SET_SPEED_200 is the 200.7 kt
// airspeed truncated.
const std::pair<std::uint32_t, std::int32_t> SET_SPEED_200{0x101f5, 200}, HOLD_TOGGLE{0x10107, 0},
    TARGET_SELECTED{0x1024c, 10000}, TARGET_PRESENT{0x1024c, 5000}, HOLD_OFF{0x10118, 0};

void PrintTo(const Row& row, std::ostream* os) { *os << mode_name(row.from) << " -> " << mode_name(row.to); }

class StateTable : public ModePanel, public ::testing::WithParamInterface<Row> {};

TEST_P(StateTable, EventMovesTheModeAndSendsTheCommands) {
  const Row& row = GetParam();
  simulate_host_autopilot();
  auto alt_knob = place("alt_knob");
  // The first update latches SELECTED as the selected altitude, so these values must be set before
  // it.
  panel.set_var(ALTITUDE, START_ALTITUDE);
  panel.set_var(ALT_TARGET, SELECTED);
  panel.set_var(AIRSPEED, 200.7);
  panel.update();
  ASSERT_EQ(lit_mode(), Mode::NONE);

  switch (row.from) {
    case Mode::NONE:
      break;
    case Mode::IAS:
      press(IAS_BUTTON);
      break;
    case Mode::ALTSEL:
      press(ALTSEL_BUTTON);
      break;
    case Mode::ALT:
      press(ALT_BUTTON);
      break;
  }
  // Reaching the starting mode takes an update before its lamp lights.
  panel.update();
  ASSERT_EQ(lit_mode(), row.from);
  // Clears the events so only the action's events are compared.
  panel.clear_key_events();

  switch (row.action) {
    case Action::PRESS_IAS:
      press(IAS_BUTTON);
      break;
    case Action::PRESS_ALTSEL:
      press(ALTSEL_BUTTON);
      break;
    case Action::PRESS_ALT:
      press(ALT_BUTTON);
      break;
    case Action::HOST_HOLD_ON_FAR:
      panel.set_var(ALT_HOLD, 1.0);
      break;
    case Action::HOST_HOLD_ON_NEAR:
      panel.set_var(ALT_HOLD, 1.0);
      panel.set_var(ALTITUDE, SELECTED - 50.0);
      break;
    case Action::REACH_BAND:
      // Uses the hold target as it stands now: 10000 plus 60 puts the aircraft 60 ft inside the
      // 100 ft band.
      panel.set_var(ALTITUDE, panel.var(ALT_TARGET) + 60.0);
      break;
    case Action::HOST_HOLD_OFF:
      panel.set_var(ALT_HOLD, 0.0);
      break;
    case Action::TURN_ALT_KNOB:
      // The point 30,10 lies in the alt knob's top child, the box 0,0, 60 by 30, which holds 1.
      ASSERT_TRUE(panel.mouse_down(alt_knob, 30, 10));
      panel.mouse_up();
      break;
  }
  // The speed law's nudges, which follow IAS engagement, are not the mode's commands.
  panel.update();
  Events sent;
  for (const auto& event : commands()) {
    // Also drops 0x10166 and 0x10167, the speed law's nudges that follow IAS engagement.
    if (event.first != 0x10166 && event.first != 0x10167) sent.push_back(event);
  }
  EXPECT_EQ(sent, row.commands);
  // A second update lets every lamp show the new mode: the IAS lamp runs
  // before the ALT lamp that may drop IAS.
  panel.update();
  EXPECT_EQ(lit_mode(), row.to);
}

// From no mode, the host hold switched on at 5000.9 ft arms ALTSEL, while at 9950 ft it captures
// ALT. Pressing the lit mode's button again sends the toggle and clears the mode. Turning the alt
// knob sends the hold-off event and drops IAS or ALTSEL.
INSTANTIATE_TEST_SUITE_P(
    AutopilotModePanel, StateTable,
    ::testing::Values(
        Row{Mode::NONE, Action::PRESS_IAS, Mode::IAS, {SET_SPEED_200, HOLD_TOGGLE, TARGET_SELECTED}},
        Row{Mode::NONE, Action::PRESS_ALTSEL, Mode::ALTSEL, {HOLD_TOGGLE, TARGET_SELECTED}},
        Row{Mode::NONE, Action::PRESS_ALT, Mode::ALT, {HOLD_TOGGLE, TARGET_PRESENT}},
        Row{Mode::NONE, Action::HOST_HOLD_ON_FAR, Mode::ALTSEL, {}},
        Row{Mode::NONE, Action::HOST_HOLD_ON_NEAR, Mode::ALT, {}},
        Row{Mode::IAS, Action::PRESS_ALT, Mode::ALT, {TARGET_PRESENT}},
        Row{Mode::ALTSEL, Action::PRESS_ALT, Mode::ALT, {TARGET_PRESENT}},
        Row{Mode::ALTSEL, Action::PRESS_IAS, Mode::IAS, {SET_SPEED_200, TARGET_SELECTED}},
        Row{Mode::ALT, Action::PRESS_IAS, Mode::IAS, {SET_SPEED_200, TARGET_SELECTED}},
        Row{Mode::IAS, Action::PRESS_ALTSEL, Mode::ALTSEL, {TARGET_SELECTED}},
        Row{Mode::ALT, Action::PRESS_ALTSEL, Mode::ALTSEL, {TARGET_SELECTED}},
        Row{Mode::IAS, Action::PRESS_IAS, Mode::NONE, {SET_SPEED_200, HOLD_TOGGLE}},
        Row{Mode::ALTSEL, Action::PRESS_ALTSEL, Mode::NONE, {HOLD_TOGGLE}},
        Row{Mode::ALT, Action::PRESS_ALT, Mode::NONE, {HOLD_TOGGLE}}, Row{Mode::IAS, Action::REACH_BAND, Mode::ALT, {}},
        Row{Mode::ALTSEL, Action::REACH_BAND, Mode::ALT, {}}, Row{Mode::IAS, Action::HOST_HOLD_OFF, Mode::NONE, {}},
        Row{Mode::ALTSEL, Action::HOST_HOLD_OFF, Mode::NONE, {}}, Row{Mode::ALT, Action::HOST_HOLD_OFF, Mode::NONE, {}},
        Row{Mode::IAS, Action::TURN_ALT_KNOB, Mode::NONE, {HOLD_OFF}},
        Row{Mode::ALTSEL, Action::TURN_ALT_KNOB, Mode::NONE, {HOLD_OFF}}),
    row_name);

// ---------------------------------------------------------------------------
// Capture band

struct BandCase {
  Mode armed;
  double offset;  // aircraft altitude minus the hold target, ft
  bool captures;
};

void PrintTo(const BandCase& c, std::ostream* os) { *os << mode_name(c.armed) << " at " << c.offset << " ft"; }

class CaptureBand : public ModePanel, public ::testing::WithParamInterface<BandCase> {};

// Exactly 100 ft on either side stays armed, while 99.5 ft captures: the band excludes its bounds.
TEST_P(CaptureBand, BoundsAreStrict) {
  const BandCase& c = GetParam();
  simulate_host_autopilot();
  panel.set_var(ALTITUDE, 0.0);
  panel.set_var(ALT_TARGET, 8000.0);
  panel.update();
  // Only IAS and ALTSEL can be armed here, so any other armed value presses ALTSEL.
  press(c.armed == Mode::IAS ? IAS_BUTTON : ALTSEL_BUTTON);
  panel.update();
  ASSERT_EQ(lit_mode(), c.armed);

  panel.set_var(ALTITUDE, 8000.0 + c.offset);
  panel.update();
  EXPECT_EQ(lit_mode(), c.captures ? Mode::ALT : c.armed) << "offset " << c.offset;
}

INSTANTIATE_TEST_SUITE_P(AutopilotModePanel, CaptureBand,
                         ::testing::Values(BandCase{Mode::ALTSEL, -100.0, false}, BandCase{Mode::ALTSEL, 100.0, false},
                                           BandCase{Mode::ALTSEL, -99.5, true}, BandCase{Mode::ALTSEL, 99.5, true},
                                           BandCase{Mode::ALTSEL, 0.0, true}, BandCase{Mode::IAS, -100.0, false},
                                           BandCase{Mode::IAS, 100.0, false}, BandCase{Mode::IAS, -99.5, true},
                                           BandCase{Mode::IAS, 99.5, true}));

// ---------------------------------------------------------------------------
// The ALT lamp and the host's altitude hold

struct HoldCase {
  Mode engaged;
  double hold;  // token 0x6c
  bool resets;
};

void PrintTo(const HoldCase& c, std::ostream* os) { *os << mode_name(c.engaged) << ", hold " << c.hold; }

class HostHold : public ModePanel, public ::testing::WithParamInterface<HoldCase> {};

// The hold value is truncated before it is tested: 0.9 and -0.9 become 0 and drop the mode, while
// 1.5, 2, -1 and 1e12 keep it.
TEST_P(HostHold, OnlyZeroAfterTruncationDropsTheMode) {
  const HoldCase& c = GetParam();
  simulate_host_autopilot();
  panel.set_var(ALTITUDE, 3000.0);
  panel.set_var(ALT_TARGET, 9000.0);
  panel.update();
  press(c.engaged == Mode::IAS ? IAS_BUTTON : c.engaged == Mode::ALTSEL ? ALTSEL_BUTTON : ALT_BUTTON);
  panel.update();
  ASSERT_EQ(lit_mode(), c.engaged);

  panel.set_var(ALT_HOLD, c.hold);
  // Two updates, so that the lamps updated before the ALT lamp also show the change.
  panel.update(2);
  EXPECT_EQ(lit_mode(), c.resets ? Mode::NONE : c.engaged) << "hold " << c.hold;
}

INSTANTIATE_TEST_SUITE_P(AutopilotModePanel, HostHold,
                         ::testing::Values(HoldCase{Mode::IAS, 0.0, true}, HoldCase{Mode::ALTSEL, 0.0, true},
                                           HoldCase{Mode::ALT, 0.0, true}, HoldCase{Mode::ALTSEL, 0.9, true},
                                           HoldCase{Mode::ALTSEL, -0.9, true}, HoldCase{Mode::IAS, 2.0, false},
                                           HoldCase{Mode::ALTSEL, 2.0, false}, HoldCase{Mode::ALT, 2.0, false},
                                           HoldCase{Mode::ALT, -1.0, false}, HoldCase{Mode::IAS, 1.0e12, false},
                                           HoldCase{Mode::ALTSEL, 1.5, false}));

TEST_F(ModePanel, HoldOnDuringAltKeepsAltEvenOutOfTheBand) {
  simulate_host_autopilot();
  panel.set_var(ALTITUDE, 3000.0);
  panel.set_var(ALT_TARGET, 9000.0);
  panel.update();
  press(ALT_BUTTON);  // holds 3000 ft
  panel.update();
  ASSERT_EQ(lit_mode(), Mode::ALT);
  panel.set_var(ALTITUDE, 3500.0);  // drifted out of the band: ALT is not re-armed as ALTSEL
  panel.update(3);
  EXPECT_EQ(lit_mode(), Mode::ALT);
}

// After the hold goes off, the IAS lamp still reads 1 because it updated before the ALT lamp
// cleared the mode. The ALTSEL press then acts from no mode, sending the toggle and the 9000 ft
// target.
TEST_F(ModePanel, HostHoldOffDropsIasAtOnceAndItsLampOneUpdateLater) {
  simulate_host_autopilot();
  panel.set_var(ALTITUDE, 3000.0);
  panel.set_var(ALT_TARGET, 9000.0);
  panel.update();
  press(IAS_BUTTON);
  panel.update();
  panel.set_var(ALT_HOLD, 0.0);
  panel.update();
  EXPECT_EQ(lamp(IAS_LAMP), 1.0);  // lit by the IAS lamp before the ALT lamp dropped the mode
  panel.clear_key_events();
  press(ALTSEL_BUTTON);  // from no mode: switches the hold on
  EXPECT_EQ(commands(), (Events{{0x10107, 0}, {0x1024c, 9000}}));
  panel.update();
  EXPECT_EQ(lit_mode(), Mode::ALTSEL);
}

// No host is simulated; only the events are checked, with -50.7 ft truncated toward zero to -50.
TEST_F(ModePanel, AltButtonHoldsThePresentAltitudeTruncatedTowardZero) {
  panel.set_var(ALTITUDE, -50.7);
  panel.update();
  press(ALT_BUTTON);
  EXPECT_EQ(commands(), (Events{{0x10107, 0}, {0x1024c, -50}}));
}

// The first ALT press while in IAS only retargets to the present 2000 ft. The second press, made
// in ALT, sends the toggle, which ends with no mode lit.
TEST_F(ModePanel, PressingAltWhileIasTwiceRetargetsThenReleases) {
  simulate_host_autopilot();
  panel.set_var(ALTITUDE, 2000.0);
  panel.set_var(ALT_TARGET, 7000.0);
  panel.update();
  press(IAS_BUTTON);
  panel.update();
  panel.clear_key_events();

  press(ALT_BUTTON);
  EXPECT_EQ(commands(), (Events{{0x1024c, 2000}}));
  panel.clear_key_events();
  press(ALT_BUTTON);
  EXPECT_EQ(commands(), (Events{{0x10107, 0}}));
  panel.update();
  EXPECT_EQ(lit_mode(), Mode::NONE);
}

// ---------------------------------------------------------------------------
// Target read-back

TEST_F(ModePanel, SelectedAltitudeIsTakenFromTheFirstUpdateOnly) {
  panel.set_var(ALT_TARGET, 4321.9);
  panel.update();
  panel.set_var(ALT_TARGET, 9999.0);
  panel.update(3);
  press(ALTSEL_BUTTON);
  EXPECT_EQ(commands(), (Events{{0x10107, 0}, {0x1024c, 4321}}));
}

TEST_F(ModePanel, HiddenReadoutsShowTheAirspeedTargetWithinThreeCharacters) {
  struct Case {
    double target;
    const char* text;
  };
  // The read-back writes the target as it stood before the update, so each
  // value shows one update after it is set.
  const Case cases[] = {{250.9, "250"}, {1000.0, "999"}, {123456.0, "999"}, {-100.0, "-99"}, {-7.0, " -7"}};
  panel.update();
  // "180" is shown before any airspeed target has been set.
  EXPECT_EQ(panel.element(controls, READBACK).text, "180");  // initial target
  for (const Case& c : cases) {
    panel.set_var(SPD_TARGET, c.target);
    panel.update();
    // The element's value takes the new target at the first update; its text follows only at the
    // next one.
    EXPECT_EQ(panel.element(controls, READBACK).value, c.target);
    panel.update();
    EXPECT_EQ(panel.element(controls, READBACK).text, c.text) << c.target;
    EXPECT_EQ(panel.element(controls, SPEED_LAW).text, c.text) << c.target;
    EXPECT_FALSE(panel.element(controls, READBACK).text_overflow);
    EXPECT_FALSE(panel.element(controls, SPEED_LAW).text_overflow);
  }
}

// ---------------------------------------------------------------------------
// AP and YD

struct ApYdCase {
  double ap;  // token 0x67
  double yd;  // token 0x72
  Events ap_press;
  Events yd_press;
};

void PrintTo(const ApYdCase& c, std::ostream* os) { *os << "AP " << c.ap << ", YD " << c.yd; }

class ApYd : public ModePanel, public ::testing::WithParamInterface<ApYdCase> {};

// A lamp lights on any nonzero value, but the button logic uses truncated values. AP 0.5 lights
// its lamp yet the AP press still sends 0x10215 first. Only AP 1 with YD 1 adds 0x100ff to the YD
// press; AP 2 with YD 1 does not.
TEST_P(ApYd, PreconditionsFollowTheLampReadings) {
  const ApYdCase& c = GetParam();
  panel.set_var(AP_MASTER, c.ap);
  panel.set_var(YAW_DAMPER, c.yd);
  panel.update();
  EXPECT_EQ(lamp(AP_LAMP), c.ap != 0.0 ? 1.0 : 0.0);
  EXPECT_EQ(lamp(YD_LAMP), c.yd != 0.0 ? 1.0 : 0.0);
  panel.clear_key_events();
  press(AP_BUTTON);
  EXPECT_EQ(commands(), c.ap_press);
  panel.clear_key_events();
  press(YD_BUTTON);
  EXPECT_EQ(commands(), c.yd_press);
}

INSTANTIATE_TEST_SUITE_P(AutopilotModePanel, ApYd,
                         ::testing::Values(ApYdCase{0.0, 0.0, {{0x10215, 0}, {0x1002c, 0}}, {{0x10101, 0}}},
                                           ApYdCase{1.0, 0.0, {{0x1002c, 0}}, {{0x10101, 0}}},
                                           ApYdCase{0.0, 1.0, {{0x1002c, 0}}, {{0x10101, 0}}},
                                           ApYdCase{1.0, 1.0, {{0x1002c, 0}}, {{0x100ff, 0}, {0x10101, 0}}},
                                           // 0.5 lights the lamp but truncates to 0 for the preconditions.
                                           ApYdCase{0.5, 0.0, {{0x10215, 0}, {0x1002c, 0}}, {{0x10101, 0}}},
                                           ApYdCase{2.0, 1.0, {{0x1002c, 0}}, {{0x10101, 0}}}));

// The press acts on the values seen at the last update, both 1, so it still sends 0x100ff.
TEST_F(ModePanel, ApAndYdUseTheValuesOfTheLastUpdate) {
  panel.set_var(AP_MASTER, 1.0);
  panel.set_var(YAW_DAMPER, 1.0);
  panel.update();
  panel.set_var(AP_MASTER, 0.0);  // not yet seen by the lamps
  panel.set_var(YAW_DAMPER, 0.0);
  panel.clear_key_events();
  press(YD_BUTTON);
  EXPECT_EQ(commands(), (Events{{0x100ff, 0}, {0x10101, 0}}));
}

// ---------------------------------------------------------------------------
// Cycle button and the remaining buttons and lamps

TEST_F(ModePanel, CycleLampStepsOneTwoThreeAndNeverShowsPictureZero) {
  panel.set_var(CYCLE_TOKEN, 0.0);
  panel.update();
  EXPECT_EQ(lamp(CYCLE_LAMP), 1.0);
  // Token 0x318 reading 0 or not makes no difference to the picture.
  double token = 1.0;
  for (double expected : {2.0, 3.0, 1.0, 2.0, 3.0}) {
    panel.clear_key_events();
    press(CYCLE_BUTTON);
    EXPECT_EQ(commands(), (Events{{0x1011a, 0}, {0x1011b, 0}, {0x10116, 0}}));
    panel.set_var(CYCLE_TOKEN, token);
    token = 1.0 - token;
    panel.update();
    EXPECT_EQ(lamp(CYCLE_LAMP), expected);
  }
}

// Each plain button sends one event; the group button sends six.
TEST_F(ModePanel, SingleEventButtonsAndTheGroupButton) {
  struct Case {
    Button button;
    Events sent;
  };
  const Case cases[] = {
      {HDG_BUTTON, {{0x10106, 0}}},
      {NAV_BUTTON, {{0x100c1, 0}}},
      {APP_BUTTON, {{0x100bc, 0}}},
      {LOWER_LEFT_BUTTON, {{0x10112, 0}}},
      {GROUP_BUTTON, {{0x10115, 0}, {0x10116, 0}, {0x10117, 0}, {0x10118, 0}, {0x1011a, 0}, {0x1011b, 0}}},
  };
  panel.update();
  for (const Case& c : cases) {
    panel.clear_key_events();
    press(c.button);
    EXPECT_EQ(commands(), c.sent) << c.button.name;
  }
}

TEST_F(ModePanel, HostModeLampsLightOnAnyNonZeroValue) {
  struct Case {
    std::uint32_t token;
    std::size_t lamp;
  };
  const Case cases[] = {{APP_HOLD, APP_LAMP}, {LOWER_LEFT, LOWER_LEFT_LAMP}, {HDG_HOLD, HDG_LAMP},
                        {NAV_HOLD, NAV_LAMP}, {AP_MASTER, AP_LAMP},          {YAW_DAMPER, YD_LAMP}};
  for (const Case& c : cases) {
    // The values -1 and 0.25 light a lamp just as 1 does. The token is reset afterwards, so the
    // next lamp starts dark.
    for (double value : {0.0, 1.0, -1.0, 0.25}) {
      panel.set_var(c.token, value);
      panel.update();
      EXPECT_EQ(lamp(c.lamp), value != 0.0 ? 1.0 : 0.0) << std::hex << c.token << " " << value;
    }
    panel.set_var(c.token, 0.0);
  }
  // The group and spare lamps stay dark whatever their token reads.
  panel.set_var(YAW_DAMPER, 1.0);
  panel.update();
  EXPECT_EQ(lamp(GROUP_LAMP), 0.0);
  EXPECT_EQ(lamp(SPARE_LAMP), 0.0);
}

TEST_F(ModePanel, ClicksBesideTheButtonsDoNothing) {
  panel.update();
  panel.clear_key_events();
  // Every point lies outside all eleven button boxes. For example, 150,100 falls between the APP
  // box, which ends at x 89, and the ALT box, which starts at 161, and below the group box.
  for (auto [x, y] : {std::pair{10, 10}, std::pair{150, 100}, std::pair{250, 120}, std::pair{370, 165}}) {
    EXPECT_FALSE(panel.mouse_down(controls, x, y)) << x << "," << y;
    panel.mouse_up();
  }
  EXPECT_TRUE(commands().empty());
}

}  // namespace
}  // namespace mode_panel
