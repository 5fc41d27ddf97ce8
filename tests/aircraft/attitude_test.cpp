// The aircraft's attitude as the model flies it: the lateral modes turn the
// short way to their heading and settle on it within the bank limit, the
// wings stay level without a mode and on the ground, and pitch follows speed,
// climb, flaps and bank the way a pilot expects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <ostream>
#include <string>

#include "aircraft_model.h"

// Named, then anonymous: the aircraft's test files are compiled together.
namespace attitude {
namespace {

using aircraft::AircraftModel;
using aircraft::AircraftState;

void run(AircraftModel& model, double seconds) {
  for (int i = static_cast<int>(seconds * aircraft::UPDATES_PER_SECOND); i > 0; --i) model.step();
}

// The autopilot on, holding `target_deg` in the heading mode.
void hold_heading(AircraftState& s, double target_deg) {
  s.autopilot.master = true;
  s.autopilot.heading_hold = true;
  s.autopilot.heading_target_deg = target_deg;
}

// The turn from a to b the short way, -180 .. 180.
double difference(double a, double b) { return std::fmod(b - a + 540.0, 360.0) - 180.0; }

struct TurnCase {
  const char* name;
  bool heading_hold, nav_hold, approach_hold, back_course;
  double start_deg;
  double heading_target_deg, course_deg;
  double expected_deg;  // where the aircraft settles
  int turn;             // +1 right, -1 left, 0 none: the sign of the bank on the way
};

void PrintTo(const TurnCase& c, std::ostream* os) { *os << c.name; }

class Turns : public ::testing::TestWithParam<TurnCase> {};

const TurnCase TURN_CASES[] = {
    {"HeadingRightNinety", true, false, false, false, 0.0, 90.0, 200.0, 90.0, +1},
    {"HeadingLeftThroughNorth", true, false, false, false, 20.0, 300.0, 0.0, 300.0, -1},
    {"HeadingOnTargetStaysLevel", true, false, false, false, 45.0, 45.0, 0.0, 45.0, 0},
    {"NavFliesTheCourse", false, true, false, false, 350.0, 90.0, 30.0, 30.0, +1},
    {"BackCourseFliesTheReciprocal", false, false, true, true, 90.0, 0.0, 320.0, 140.0, +1},
    {"NoModeHoldsTheHeading", false, false, false, false, 123.0, 300.0, 10.0, 123.0, 0},
};

TEST_P(Turns, SettleOnTheirHeadingWithinTheBankLimit) {
  const TurnCase& c = GetParam();
  AircraftModel model(AircraftModel::in_flight(5000.0, 180.0));
  AircraftState& s = model.state();
  s.attitude.heading_deg = c.start_deg;
  s.autopilot.master = true;
  s.autopilot.heading_hold = c.heading_hold;
  s.autopilot.nav_hold = c.nav_hold;
  s.autopilot.approach_hold = c.approach_hold;
  s.autopilot.lower_left = c.back_course;
  s.autopilot.heading_target_deg = c.heading_target_deg;
  s.autopilot.course_deg = c.course_deg;
  double most_right = 0.0, most_left = 0.0, overshoot = 0.0;
  const double total = std::fabs(difference(c.start_deg, c.expected_deg));
  for (int i = 0; i < 90 * 18; ++i) {
    model.step();
    most_right = std::max(most_right, s.attitude.bank_deg);
    most_left = std::min(most_left, s.attitude.bank_deg);
    // Past the target: the remaining turn changed sign.
    if (c.turn != 0 && difference(s.attitude.heading_deg, c.expected_deg) * c.turn < 0.0)
      overshoot = std::max(overshoot, std::fabs(difference(s.attitude.heading_deg, c.expected_deg)));
    ASSERT_GE(s.attitude.heading_deg, 0.0);
    ASSERT_LT(s.attitude.heading_deg, 360.0);
  }
  EXPECT_NEAR(difference(s.attitude.heading_deg, c.expected_deg), 0.0, 0.5) << s.attitude.heading_deg;
  EXPECT_NEAR(s.attitude.bank_deg, 0.0, 0.5);
  EXPECT_LE(most_right, 25.0 + 1e-9);
  EXPECT_GE(most_left, -25.0 - 1e-9);
  EXPECT_LT(overshoot, 2.0);
  if (c.turn > 0) {
    EXPECT_GT(most_right, 20.0) << "a turn of " << total << " degrees banks right";
    EXPECT_EQ(most_left, 0.0) << "turning right, never left";
  } else if (c.turn < 0) {
    EXPECT_LT(most_left, -20.0) << "a turn of " << total << " degrees banks left";
    EXPECT_EQ(most_right, 0.0) << "turning left, never right";
  } else {
    EXPECT_EQ(most_right - most_left, 0.0) << "wings level all along";
  }
}

INSTANTIATE_TEST_SUITE_P(Attitude, Turns, ::testing::ValuesIn(TURN_CASES),
                         [](const ::testing::TestParamInfo<TurnCase>& c) { return std::string(c.param.name); });

TEST(Attitude, TurnRateIsTheCoordinatedRateOfTheBank) {
  // 25 degrees of bank at 190 kt true: g tan(25) / 97.8 m/s = 2.67 degrees a second.
  AircraftModel model(AircraftModel::in_flight(5000.0, 180.0));
  AircraftState& s = model.state();
  hold_heading(s, 180.0);
  run(model, 10.0);  // rolled in
  ASSERT_NEAR(s.attitude.bank_deg, 25.0, 1e-9);
  const double tas_ms = aircraft::true_airspeed_kt(s) * 0.514444;
  const double before = s.attitude.heading_deg;
  run(model, 5.0);
  const double expected = 9.80665 * std::tan(25.0 * std::numbers::pi / 180.0) / tas_ms * 180.0 / std::numbers::pi * 5.0;
  EXPECT_NEAR(s.attitude.heading_deg - before, expected, 0.2);
}

TEST(Attitude, OnTheGroundTheWingsAreLevelAndTheHeadingStays) {
  AircraftModel model(AircraftModel::engines_running_on_runway());
  AircraftState& s = model.state();
  s.attitude = {270.0, 10.0};
  hold_heading(s, 90.0);
  run(model, 5.0);
  EXPECT_EQ(s.attitude.heading_deg, 270.0);
  EXPECT_EQ(s.attitude.bank_deg, 0.0);
  EXPECT_EQ(aircraft::pitch_deg(s), 0.0);
}

TEST(Attitude, PitchRisesWhenSlowerClimbingOrBankedAndFallsWithFlapsOrDescending) {
  const auto pitch = [](double ias_kt, double vs_fpm, double flaps, double bank_deg) {
    AircraftState s = AircraftModel::in_flight(5000.0, ias_kt);
    s.vs_fpm = vs_fpm;
    s.flaps = flaps;
    s.attitude.bank_deg = bank_deg;
    return aircraft::pitch_deg(s);
  };
  const double cruise = pitch(180.0, 0.0, 0.0, 0.0);
  EXPECT_GT(cruise, 1.0);  // nose a little up in level cruise
  EXPECT_LT(cruise, 5.0);
  EXPECT_GT(pitch(120.0, 0.0, 0.0, 0.0), cruise + 5.0);
  EXPECT_GT(pitch(180.0, 1500.0, 0.0, 0.0), cruise + 3.0);  // 1500 fpm at 190 kt true: 4.5 degrees of path
  EXPECT_LT(pitch(180.0, -1500.0, 0.0, 0.0), cruise - 3.0);
  EXPECT_GT(pitch(180.0, 0.0, 0.0, 25.0), cruise);
  EXPECT_LT(pitch(120.0, 0.0, 1.0, 0.0), pitch(120.0, 0.0, 0.0, 0.0) - 5.0);
  // Stopped in the air (a script's state): bounded, a number.
  EXPECT_TRUE(std::isfinite(pitch(0.0, -3000.0, 0.0, 0.0)));
}

TEST(Attitude, FlownByTheModelStepsOnlyWhileItIsOn) {
  AircraftModel model(AircraftModel::in_flight(5000.0, 180.0));
  AircraftState& s = model.state();
  hold_heading(s, 90.0);
  model.set_enabled(false);
  run(model, 5.0);
  EXPECT_EQ(s.attitude.heading_deg, 0.0);
  model.set_enabled(true);
  run(model, 5.0);
  EXPECT_GT(s.attitude.heading_deg, 1.0);
}

}  // namespace
}  // namespace attitude
