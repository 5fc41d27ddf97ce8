// The simulated aircraft on its own and hooked to a panel: what each key event
// does to it, the events it only records, switching it off and on, chaining of
// the panel's key-event hook, the presets, and the physical trends the gauges
// rely on.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "aircraft_model.h"
#include "runtime/panel.h"

// Named, then anonymous: the aircraft's test files are compiled together.
namespace model {
namespace {

using aircraft::AircraftModel;
using aircraft::AircraftState;
using aircraft::AutopilotSettings;
namespace key = aircraft::key;
namespace token = aircraft::token;

// Rounds the product to the nearest whole update for positive durations, since the cast truncates
// after the 0.5 is added; at 18 updates per second, 120 s gives 2160 steps.
int updates_for(double seconds) { return static_cast<int>(seconds * aircraft::UPDATES_PER_SECOND + 0.5); }

// Durations are in simulated time: the model advances only through step(), once per update.
void run(AircraftModel& model, double seconds) {
  for (int i = updates_for(seconds); i > 0; --i) model.step();
}

// ---------------------------------------------------------------------------
// Key events

struct EventCase {
  // Shown by PrintTo and used as the test's name, so it must be unique and consist only of
  // letters, digits and underscores.
  const char* name;
  std::uint32_t id;
  // Payload sent with every repeat; several cases show the scales, such as 16384 for full throttle
  // and 16380 for a fully forward prop lever.
  std::int32_t value;
  int repeat;                                        // times the event is sent
  // Boolean fields come back as 0 or 1, so toggles compare as 0.0 and 1.0.
  std::function<double(const AircraftState&)> read;  // the state it changes
  // Value in a fresh cold_and_dark model; checking it first shows that the later value comes from
  // the events.
  double before;
  double after;
};

// Without this overload gtest would print the raw bytes of a struct holding a std::function; the
// case name is printed instead.
void PrintTo(const EventCase& c, std::ostream* os) { *os << c.name; }

class KeyEvents : public ::testing::TestWithParam<EventCase> {};

// Worked limits: 8192/16384 = 0.5 throttle; 40000 clamps to 1.0; -16384 on a prop lever clamps to
// 0; six flap-down presses stop at notch 3; seventy vertical-speed steps of 100 would reach -7000
// but stop at -6000; heading 0 minus one degree wraps to 359.
const EventCase EVENT_CASES[] = {
    {"ThrottleHalf", key::THROTTLE_2, 8192, 1, [](const AircraftState& s) { return s.engines[1].throttle; }, 0.0, 0.5},
    {"ThrottleReverse", key::THROTTLE_1, -9830, 1, [](const AircraftState& s) { return s.engines[0].throttle; }, 0.0,
     -9830.0 / 16384.0},
    {"ThrottleBeyondFull", key::THROTTLE_1, 40000, 1, [](const AircraftState& s) { return s.engines[0].throttle; }, 0.0,
     1.0},
    {"PropLeverFeatherStop", key::PROP_LEVER_1, -16384, 1,
     [](const AircraftState& s) { return s.engines[0].prop_lever; }, 0.0, 0.0},
    {"PropLeverSet", key::PROP_LEVER_2, 16000, 1, [](const AircraftState& s) { return s.engines[1].prop_lever; }, 0.0,
     16000.0 / 16380.0},
    {"PropLeverFullAt16380", key::PROP_LEVER_1, 16380, 1,
     [](const AircraftState& s) { return s.engines[0].prop_lever; }, 0.0, 1.0},
    {"MixtureRestore", key::MIXTURE_1, 10, 1, [](const AircraftState& s) { return s.engines[0].mixture > 0.0; }, 0.0,
     1.0},
    {"StarterCommand", key::START_2, 0, 1, [](const AircraftState& s) { return s.engines[1].starter_time_left_s; }, 0.0,
     0.5},
    {"FlapsDownTwice", key::FLAPS_DOWN, 0, 2, [](const AircraftState& s) { return s.flaps_notch; }, 0.0, 2.0},
    {"FlapsDownStopsAtFull", key::FLAPS_DOWN, 0, 6, [](const AircraftState& s) { return s.flaps_notch; }, 0.0, 3.0},
    {"FlapsUpStopsAtUp", key::FLAPS_UP, 0, 1, [](const AircraftState& s) { return s.flaps_notch; }, 0.0, 0.0},
    {"LeftLeverToItsFarEnd", key::LEFT_LEVER, 0, 1, [](const AircraftState& s) { return s.left_lever_target; }, 0.0,
     70000.0},
    {"LeftLeverBackAgain", key::LEFT_LEVER, 0, 2, [](const AircraftState& s) { return s.left_lever_target; }, 0.0, 0.0},
    {"THandlePulled", key::T_HANDLE, 16000, 1, [](const AircraftState& s) { return s.t_handle_a + s.t_handle_b; }, 0.0,
     32000.0},
    {"ApMaster", key::AP_MASTER, 0, 1, [](const AircraftState& s) { return s.autopilot.master; }, 0.0, 1.0},
    {"ApMasterTwice", key::AP_MASTER, 0, 2, [](const AircraftState& s) { return s.autopilot.master; }, 0.0, 0.0},
    {"YawDamper", key::YAW_DAMPER, 0, 1, [](const AircraftState& s) { return s.autopilot.yaw_damper; }, 0.0, 1.0},
    {"HeadingHold", key::HEADING_HOLD, 0, 1, [](const AircraftState& s) { return s.autopilot.heading_hold; }, 0.0, 1.0},
    {"NavHold", key::NAV_HOLD, 0, 1, [](const AircraftState& s) { return s.autopilot.nav_hold; }, 0.0, 1.0},
    {"ApproachHold", key::APPROACH_HOLD, 0, 1, [](const AircraftState& s) { return s.autopilot.approach_hold; }, 0.0,
     1.0},
    {"LowerLeft", key::LOWER_LEFT, 0, 1, [](const AircraftState& s) { return s.autopilot.lower_left; }, 0.0, 1.0},
    {"AltitudeHoldToggle", key::ALTITUDE_HOLD, 0, 1, [](const AircraftState& s) { return s.autopilot.altitude_hold; },
     0.0, 1.0},
    {"AltitudeTarget", key::ALTITUDE_TARGET, 12500, 1,
     [](const AircraftState& s) { return s.autopilot.altitude_target_ft; }, 0.0, 12500.0},
    {"AirspeedTarget", key::AIRSPEED_TARGET, 165, 1,
     [](const AircraftState& s) { return s.autopilot.airspeed_target_kt; }, 180.0, 165.0},
    {"VsUpThreeSteps", key::VS_UP, 0, 3, [](const AircraftState& s) { return s.autopilot.vs_target_fpm; }, 0.0, 300.0},
    {"VsDownStopsAtLimit", key::VS_DOWN, 0, 70, [](const AircraftState& s) { return s.autopilot.vs_target_fpm; }, 0.0,
     -6000.0},
    {"AirspeedUp", key::AIRSPEED_UP, 0, 2, [](const AircraftState& s) { return s.autopilot.airspeed_target_kt; }, 180.0,
     182.0},
    {"AirspeedDown", key::AIRSPEED_DOWN, 0, 1, [](const AircraftState& s) { return s.autopilot.airspeed_target_kt; },
     180.0, 179.0},
    {"HeadingLeftWraps", key::HEADING_LEFT, 0, 1, [](const AircraftState& s) { return s.autopilot.heading_target_deg; },
     0.0, 359.0},
    {"HeadingRight", key::HEADING_RIGHT, 0, 2, [](const AircraftState& s) { return s.autopilot.heading_target_deg; },
     0.0, 2.0},
    {"CourseLeftWraps", key::COURSE_LEFT, 0, 1, [](const AircraftState& s) { return s.autopilot.course_deg; }, 0.0,
     359.0},
    {"CourseRight", key::COURSE_RIGHT, 0, 1, [](const AircraftState& s) { return s.autopilot.course_deg; }, 0.0, 1.0},
};

// Every case starts from the same cold_and_dark preset, so cases cannot affect each other.
TEST_P(KeyEvents, ChangeTheAircraft) {
  const EventCase& c = GetParam();
  AircraftModel model(AircraftModel::cold_and_dark());
  EXPECT_DOUBLE_EQ(c.read(model.state()), c.before);
  for (int i = 0; i < c.repeat; ++i) model.apply_key_event(c.id, c.value);
  EXPECT_DOUBLE_EQ(c.read(model.state()), c.after);
  // Each id in the table must be handled, so none may reach the unhandled list.
  EXPECT_TRUE(model.unhandled_events().empty());
}

// Uses the case name as the test name; gtest rejects duplicate or non-identifier names when it
// registers the suite.
INSTANTIATE_TEST_SUITE_P(Each, KeyEvents, ::testing::ValuesIn(EVENT_CASES),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// Lateral modes: one at a time; the back course (the lower-left state) only
// with the approach.
struct LateralCase {
  const char* name;
  std::vector<std::uint32_t> presses;
  // Four characters in this fixed order, compared as a string so that a failure prints both
  // patterns.
  const char* modes;  // heading, nav, approach, back course: 1 engaged, 0 not
};

const LateralCase LATERAL_CASES[] = {
    {"NavReleasesHeading", {key::HEADING_HOLD, key::NAV_HOLD}, "0100"},
    {"ApproachReleasesNav", {key::NAV_HOLD, key::APPROACH_HOLD}, "0010"},
    {"HeadingReleasesApproachAndBackCourse", {key::LOWER_LEFT, key::HEADING_HOLD}, "1000"},
    {"BackCourseEngagesTheApproach", {key::HEADING_HOLD, key::LOWER_LEFT}, "0011"},
    {"BackCourseOffKeepsTheApproach", {key::APPROACH_HOLD, key::LOWER_LEFT, key::LOWER_LEFT}, "0010"},
    {"ApproachOffReleasesTheBackCourse", {key::LOWER_LEFT, key::APPROACH_HOLD}, "0000"},
    {"PressingTheEngagedModeReleasesIt", {key::NAV_HOLD, key::NAV_HOLD}, "0000"},
    {"OthersOnlyReleaseLateralModes", {key::NAV_HOLD, key::AP_MASTER, key::ALTITUDE_HOLD, key::YAW_DAMPER}, "0100"},
};

void PrintTo(const LateralCase& c, std::ostream* os) { *os << c.name; }

class LateralModes : public ::testing::TestWithParam<LateralCase> {};

TEST_P(LateralModes, AreExclusive) {
  const LateralCase& c = GetParam();
  // In the in_flight preset no lateral mode is engaged; two sequences depend on this: pressing nav
  // twice ends at 0000, and pressing the lower-left key and then heading ends at 1000.
  AircraftModel model(AircraftModel::in_flight(5000.0, 180.0));
  // Every press carries the value 0; only the event id matters for these buttons.
  for (std::uint32_t id : c.presses) model.apply_key_event(id, 0);
  const AutopilotSettings& ap = model.state().autopilot;
  const std::string modes = {ap.heading_hold ? '1' : '0', ap.nav_hold ? '1' : '0', ap.approach_hold ? '1' : '0',
                             ap.lower_left ? '1' : '0'};
  EXPECT_EQ(modes, c.modes);
}

INSTANTIATE_TEST_SUITE_P(Sequences, LateralModes, ::testing::ValuesIn(LATERAL_CASES),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// The off event only clears the hold: sending it twice after engaging the hold leaves the hold
// off, where a toggle would turn it back on.
TEST(AircraftModel, AltitudeHoldOffEventSwitchesTheHoldOffOnly) {
  AircraftModel model(AircraftModel::in_flight(5000.0, 180.0));
  model.apply_key_event(key::ALTITUDE_HOLD_OFF, 0);
  EXPECT_FALSE(model.state().autopilot.altitude_hold);
  model.apply_key_event(key::ALTITUDE_HOLD, 0);
  model.apply_key_event(key::ALTITUDE_HOLD_OFF, 0);
  model.apply_key_event(key::ALTITUDE_HOLD_OFF, 0);
  EXPECT_FALSE(model.state().autopilot.altitude_hold);
}

// The two raw ids have no handler in the model; they serve as events it can only record.
TEST(AircraftModel, EventsWithoutAShownRoleAreRecordedOncePerId) {
  AircraftModel model;
  const AircraftState before = model.state();
  model.apply_key_event(0x10162, 0);
  model.apply_key_event(0x10215, 0);
  model.apply_key_event(0x10162, 7);
  model.apply_key_event(key::AP_MASTER, 0);  // handled: not in the list
  // One entry per distinct id, in first-seen order: the repeated id raises its count to 2 and its
  // last_value to 7, which replaces the earlier 0.
  ASSERT_EQ(model.unhandled_events().size(), 2u);
  EXPECT_EQ(model.unhandled_events()[0].id, 0x10162u);
  EXPECT_EQ(model.unhandled_events()[0].count, 2u);
  EXPECT_EQ(model.unhandled_events()[0].last_value, 7);
  EXPECT_EQ(model.unhandled_events()[1].id, 0x10215u);
  EXPECT_EQ(model.unhandled_events()[1].count, 1u);
  // Recording an event changes nothing in the aircraft; the throttle is checked as a sample.
  EXPECT_EQ(model.state().engines[0].throttle, before.engines[0].throttle);
}

// ---------------------------------------------------------------------------
// On a panel

TEST(AircraftModel, AttachWritesTokensAndChainsThePreviousHook) {
  panelhost::Panel panel;
  std::vector<std::uint32_t> seen;
  // The hook that was there first, recording ids, so the test can check that attach chains to it.
  panel.on_key_event = [&](const panelhost::KeyEvent& e) { seen.push_back(e.id); };
  {
    AircraftModel model(AircraftModel::in_flight(10000.0, 200.0));
    // attach writes every token at once, before any step.
    model.attach(panel);
    EXPECT_DOUBLE_EQ(panel.var(token::ALTITUDE_FT), 10000.0);
    // 10000 ft × 0.3048 = 3048 m.
    EXPECT_NEAR(panel.var(token::ALTITUDE_M), 3048.0, 1e-6);
    EXPECT_NEAR(panel.var(token::AIRSPEED), 200.0, 1e-9);
    // A standard lapse of 1.9812 °C per 1000 ft from 15 °C at sea level: 10 × 1.9812 = 19.812
    // below 15.
    EXPECT_NEAR(panel.var(token::AIR_TEMPERATURE), 15.0 - 19.812, 1e-9);
    EXPECT_DOUBLE_EQ(panel.var(token::PROP_RPM_1), 1200.0);
    // The event sent through the panel reaches the model, which sets the throttle to 16384/16384 =
    // 1.0, and also reaches the earlier hook.
    panel.on_key_event({key::THROTTLE_1, 16384, 0});
    EXPECT_EQ(model.state().engines[0].throttle, 1.0);
    EXPECT_EQ(seen, std::vector<std::uint32_t>{key::THROTTLE_1});
  }
  // The model gone, the previous hook is back alone.
  panel.on_key_event({key::THROTTLE_2, 0, 0});
  // The model's destructor, at the end of the inner block, has put the earlier hook back; the
  // panel must outlive the model for this.
  EXPECT_EQ(seen, (std::vector<std::uint32_t>{key::THROTTLE_1, key::THROTTLE_2}));
}

// The list the live panel shows as "owned by the aircraft model" is exactly
// what the model writes: every token it sets, and none it leaves alone.
TEST(AircraftModel, WrittenTokensAreExactlyTheTokensItWrites) {
  panelhost::Panel panel;
  // Unwritten tokens then read as NaN, so any finite value marks a token written by attach.
  panel.set_unset_var_value(std::nan(""));
  AircraftModel model(AircraftModel::cold_and_dark());
  model.attach(panel);
  std::set<std::uint32_t> written;
  // Scans every id below 0x10000; TOKEN_TICK is left out of the comparison.
  for (std::uint32_t token = 0; token < 0x10000; ++token) {
    if (token != panelhost::TOKEN_TICK && !std::isnan(panel.var(token))) written.insert(token);
  }
  const auto& listed = AircraftModel::written_tokens();
  EXPECT_EQ(written, std::set<std::uint32_t>(listed.begin(), listed.end()));
  // The set comparison above hides a token listed twice, but this size check catches it.
  EXPECT_EQ(listed.size(), written.size()) << "a token listed twice";
  model.detach();
}

TEST(AircraftModel, SwitchedOffItLeavesTokensAndEventsAlone) {
  panelhost::Panel panel;
  AircraftModel model(AircraftModel::in_flight(5000.0, 180.0));
  model.attach(panel);
  // While disabled, step() does not advance, key events are ignored, and the model writes no
  // token.
  model.set_enabled(false);
  panel.set_var(token::AIRSPEED, 250.0);
  const AircraftState before = model.state();
  model.step();
  panel.on_key_event({key::THROTTLE_1, 0, 0});
  // The value written by hand survives the step, so the disabled model wrote nothing.
  EXPECT_EQ(panel.var(token::AIRSPEED), 250.0);
  EXPECT_EQ(model.state().steps, before.steps);
  EXPECT_EQ(model.state().engines[0].throttle, before.engines[0].throttle);

  // Re-enabling writes the model's state straight away: airspeed reads 180 again without a step.
  model.set_enabled(true);  // resumes from its own state and writes it
  EXPECT_NEAR(panel.var(token::AIRSPEED), 180.0, 1e-9);
  model.step();
  EXPECT_EQ(model.state().steps, before.steps + 1);
}

// ---------------------------------------------------------------------------
// Presets and trends

TEST(AircraftModel, InFlightPresetIsTrimmedForLevelFlight) {
  // The preset must hold speed within 1 kt and height within 1 ft for 120 s at each of three
  // altitudes.
  for (double altitude : {2000.0, 10000.0, 20000.0}) {
    AircraftModel model(AircraftModel::in_flight(altitude, 200.0));
    run(model, 120.0);
    EXPECT_NEAR(model.state().ias_kt, 200.0, 1.0) << altitude;
    EXPECT_NEAR(model.state().altitude_ft, altitude, 1.0) << altitude;
    EXPECT_FALSE(model.state().on_ground);
  }
}

TEST(AircraftModel, ColdAndDarkStaysPut) {
  AircraftModel model(AircraftModel::cold_and_dark());
  run(model, 60.0);
  const AircraftState& s = model.state();
  EXPECT_EQ(s.ias_kt, 0.0);
  EXPECT_TRUE(s.on_ground);
  for (const auto& e : s.engines) {
    EXPECT_FALSE(e.running);
    EXPECT_EQ(e.core_pct, 0.0);
    EXPECT_EQ(e.torque, 0.0);
    EXPECT_EQ(e.prop_rpm, 0.0);
  }
  // With no engine running the bus shows exactly 24 V.
  EXPECT_EQ(aircraft::bus_volts(s), 24.0);
}

TEST(AircraftModel, FullThrottleTorqueFallsWithAltitude) {
  // Starts above any torque the test can expect, so the first altitude only sets the bound that
  // each higher altitude must fall below.
  double previous = 10.0;
  for (double altitude : {0.0, 10000.0, 20000.0}) {
    AircraftModel model(AircraftModel::in_flight(altitude, 180.0));
    model.apply_key_event(key::THROTTLE_1, 16384);
    run(model, 10.0);
    const double torque = model.state().engines[0].torque;
    EXPECT_LT(torque, previous) << altitude;
    // After 10 s the torque has settled at the full-throttle value for that state, within 0.01.
    EXPECT_NEAR(torque, aircraft::full_throttle_torque(model.state()), 0.01) << altitude;
    previous = torque;
  }
}

TEST(AircraftModel, TorqueFollowsTheThrottleWithALag) {
  AircraftModel model(AircraftModel::engines_running_on_runway());
  model.apply_key_event(key::THROTTLE_1, 8192);
  model.step();
  const double after_one_step = model.state().engines[0].torque;
  run(model, 1.0);
  const double after_one_second = model.state().engines[0].torque;
  run(model, 10.0);
  const double settled = model.state().engines[0].torque;
  // Already above the 0.06 idle after a single step, so the response starts at once and then keeps
  // rising.
  EXPECT_GT(after_one_step, 0.06);
  EXPECT_LT(after_one_step, after_one_second);
  EXPECT_LT(after_one_second, settled);
  // Idle plus half the range to full: 0.06 + 0.5 × (1.2 − 0.06) = 0.63.
  EXPECT_NEAR(settled, 0.06 + 0.5 * (1.2 - 0.06), 0.001);
  EXPECT_EQ(model.state().engines[1].torque, 0.06) << "the other engine stays at idle";
}

TEST(AircraftModel, FuelCutOffStopsARunningEngine) {
  AircraftModel model(AircraftModel::engines_running_on_runway());
  // A mixture of 0 cuts the fuel on the second engine, index 1; the first engine is left as it
  // was.
  model.apply_key_event(key::MIXTURE_2, 0);
  run(model, 60.0);
  EXPECT_FALSE(model.state().engines[1].running);
  EXPECT_LT(model.state().engines[1].core_pct, 5.0);
  EXPECT_LT(model.state().engines[1].prop_rpm, 10.0);
  EXPECT_TRUE(model.state().engines[0].running);
}

TEST(AircraftModel, PowerAndDragSetTheAirspeed) {
  // Two identical models; one gets full throttle on both engines, the other full flaps after three
  // notches.
  AircraftModel more_power(AircraftModel::in_flight(8000.0, 180.0));
  AircraftModel flaps_down(AircraftModel::in_flight(8000.0, 180.0));
  more_power.apply_key_event(key::THROTTLE_1, 16384);
  more_power.apply_key_event(key::THROTTLE_2, 16384);
  for (int i = 0; i < 3; ++i) flaps_down.apply_key_event(key::FLAPS_DOWN, 0);
  run(more_power, 60.0);
  run(flaps_down, 60.0);
  EXPECT_GT(more_power.state().ias_kt, 195.0);
  EXPECT_LT(flaps_down.state().ias_kt, 165.0);
  // Flap travel reaches its full position of 1.0 within the 60 s.
  EXPECT_NEAR(flaps_down.state().flaps, 1.0, 1e-12);
}

TEST(AircraftModel, ClimbingCostsAirspeed) {
  AircraftModel model(AircraftModel::in_flight(5000.0, 180.0));
  // Fifteen steps of 100 fpm set a 1500 fpm target.
  for (int i = 0; i < 15; ++i) model.apply_key_event(key::VS_UP, 0);  // flown without the autopilot
  run(model, 60.0);
  EXPECT_GT(model.state().altitude_ft, 5000.0 + 1000.0);
  EXPECT_LT(model.state().ias_kt, 170.0);
}

TEST(AircraftModel, TakesOffAtRotationSpeed) {
  AircraftModel model(AircraftModel::engines_running_on_runway());
  // state() gives write access, and releasing the brake this way lets the takeoff roll begin.
  model.state().parking_brake = false;
  for (int i = 0; i < 10; ++i) model.apply_key_event(key::VS_UP, 0);
  model.apply_key_event(key::THROTTLE_1, 16384);
  model.apply_key_event(key::THROTTLE_2, 16384);
  double ias_at_lift_off = 0.0;
  // Stops at the first airborne step, or after 120 s; if the aircraft never lifts off,
  // ias_at_lift_off stays 0 and the first check fails.
  for (int i = updates_for(120.0); i > 0 && ias_at_lift_off == 0.0; --i) {
    model.step();
    if (!model.state().on_ground) ias_at_lift_off = model.state().ias_kt;
  }
  EXPECT_GE(ias_at_lift_off, 110.0);
  EXPECT_LT(ias_at_lift_off, 112.0);
  run(model, 30.0);
  EXPECT_GT(model.state().altitude_ft, 300.0);
}

TEST(AircraftModel, IsDeterministic) {
  AircraftModel a(AircraftModel::in_flight(5000.0, 180.0));
  AircraftModel b(AircraftModel::in_flight(5000.0, 180.0));
  for (AircraftModel* m : {&a, &b}) {
    m->apply_key_event(key::THROTTLE_1, 12000);
    m->apply_key_event(key::VS_UP, 0);
    run(*m, 30.0);
  }
  // Exact equality of every name and value: the same inputs must give bit-identical doubles.
  EXPECT_EQ(a.sample(), b.sample());
}

TEST(AircraftModel, SampleNamesEveryFieldOnce) {
  AircraftModel model(AircraftModel::in_flight(5000.0, 180.0));
  model.step();
  const auto row = model.sample();
  std::set<std::string> names;
  for (const auto& [name, value] : row) {
    EXPECT_TRUE(names.insert(name).second) << name;
    EXPECT_TRUE(std::isfinite(value)) << name;
  }
  EXPECT_EQ(row.front().first, "time_s");
  // One step from a time of zero advances time_s by one update, 1/18 s.
  EXPECT_NEAR(row.front().second, 1.0 / 18.0, 1e-12);
  EXPECT_TRUE(names.count("engine2.torque") == 1 && names.count("ap.vs_target_fpm") == 1);
}

TEST(AircraftModel, EachQuantityAloneIsItsValueInTheRowFoundByItsName) {
  AircraftModel model(AircraftModel::in_flight(5000.0, 180.0));
  model.apply_key_event(key::THROTTLE_2, 9000);
  run(model, 3.0);
  const auto row = model.sample();
  for (std::size_t i = 0; i < row.size(); ++i) {
    // quantity_index maps each name to its position in the row, and quantity returns exactly the
    // value shown at that position.
    EXPECT_EQ(AircraftModel::quantity_index(row[i].first), i) << row[i].first;
    EXPECT_EQ(model.quantity(i), row[i].second) << row[i].first;
  }
  // Lookup is exact: empty, unknown, differently cased or space-padded names all yield an empty
  // optional.
  for (const char* unknown : {"", "engine3.torque", "ALTITUDE_FT", "altitude_ft "}) {
    EXPECT_FALSE(AircraftModel::quantity_index(unknown).has_value()) << unknown;
  }
}

}  // namespace
}  // namespace model
