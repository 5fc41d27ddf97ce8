// The gauges flying the simulated aircraft: torque hold, propeller governing,
// the engine-2 propeller brake, the start sequence, the IAS speed law, the
// altitude preselect and the mode annunciation, each operated through the gauges' mouse areas as a pilot
// would and measured on the aircraft.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "closed_loop_support.h"

// Named, then anonymous: the aircraft's test files are compiled together.
namespace closed_loop {
namespace {

using aircraft::AircraftModel;
using aircraft::AircraftState;
using closedloop::ClosedLoopTest;
using closedloop::GaugeId;
using closedloop::seconds_of;
using closedloop::updates_for;
namespace eg = closedloop::engine_gauges;
namespace ag = closedloop::autopilot_gauges;

constexpr double RATED_RPM = 1200.0;  // 100 % propeller speed

// Click points in gauge pixels.
struct Point {
  int x, y;
};
constexpr Point PM_HOLD_1{30, 230};
constexpr Point PM_HOLD_2{110, 230};
constexpr Point PM_MODE_UP{100, 70};
constexpr Point STARTERS_KNOB_DOWN{120, 100};
constexpr Point STARTERS_START_1{20, 80};
constexpr Point STARTERS_START_2{250, 80};
constexpr Point STARTERS_BRAKE{160, 175};
constexpr Point AP_BUTTON{290, 25};
constexpr Point IAS_BUTTON{170, 25};
constexpr Point ALTSEL_BUTTON{170, 65};
constexpr Point WHEEL_UPPER{25, 30};   // vertical-speed target down
constexpr Point WHEEL_LOWER{25, 100};  // vertical-speed target up

// Condition levers on the throttle quadrant: x inside the drag area and the
// gauge y of its top; 35 px down is detent 0, 80 px detent 1, 150 px detent 2.
struct CondLever {
  int x, top;
};
constexpr CondLever COND_LEVER_1{230, 40};
constexpr CondLever COND_LEVER_2{280, 60};
constexpr int DETENT_Y[] = {20, 80, 150, 250};

// Governed propeller speed in percent for a condition-lever detent (0 or 1) at
// an indicated airspeed: 100 % at detent 0, the airspeed schedule at detent 1.
double governed_percent(int detent, double ias_kt) {
  if (detent == 0) return 100.0;
  return std::clamp((120.0 - ias_kt) * 0.29 + 100.0, 77.0, 100.0);
}

// Last index at which `outside` held, +1: the number of updates to settle.
template <typename Outside>
long settle_index(std::size_t count, Outside outside) {
  long last = -1;
  for (std::size_t i = 0; i < count; ++i)
    if (outside(i)) last = static_cast<long>(i);
  return last + 1;
}

// ---------------------------------------------------------------------------
// Torque hold

struct TorqueHoldCase {
  const char* name;
  bool in_flight;
  int mode;        // 0 TO, 1 MCT, 2 CLB, 3 CRZ
  bool check_law;  // on the runway: check the published target against the power law
};

void PrintTo(const TorqueHoldCase& c, std::ostream* os) { *os << c.name; }

class TorqueHold : public ClosedLoopTest, public ::testing::WithParamInterface<TorqueHoldCase> {};

const TorqueHoldCase TORQUE_HOLD_CASES[] = {
    {"RunwayTO", false, 0, true},  {"RunwayMCT", false, 1, true},        {"RunwayCLB", false, 2, true},
    {"RunwayCRZ", false, 3, true}, {"Cruise10000ftCLB", true, 2, false}, {"Cruise10000ftCRZ", true, 3, false},
};

// The power law's target in percent at sea level and 15 deg C for a mean
// propeller speed (percent of 1200 rpm), while K stays below the TO limit.
double sea_level_target_pct(int mode, double mean_prop_pct) {
  const double k = (114.0 - 0.58 * 15.0) * (2.0 - mean_prop_pct / 78.15);
  const double share[] = {0.0, 1.0, 0.95, 0.85};
  return mode == 0 ? 91.78 : std::min(share[mode] * k, 90.0);
}

TEST_P(TorqueHold, EachEngineSettlesOnTheTarget) {
  const TorqueHoldCase& c = GetParam();
  GaugeId pm = place_engine("power.management");
  place_engine("proprpm1");
  place_engine("proprpm2");
  start(c.in_flight ? AircraftModel::in_flight(10000.0, 200.0) : AircraftModel::engines_running_on_runway());
  for (int i = 0; i < c.mode; ++i) click(pm, PM_MODE_UP.x, PM_MODE_UP.y);
  click(pm, PM_HOLD_1.x, PM_HOLD_1.y);
  click(pm, PM_HOLD_2.x, PM_HOLD_2.y);

  const int total = updates_for(180.0);
  std::vector<double> error_1, error_2, target;
  for (int i = 0; i < total; ++i) {
    tick();
    const double t = value(pm, eg::PM_TARGET_READOUT) / 100.0;
    target.push_back(t);
    error_1.push_back(model.state().engines[0].torque - t);
    error_2.push_back(model.state().engines[1].torque - t);
  }
  const long settled = settle_index(
      target.size(), [&](std::size_t i) { return std::fabs(error_1[i]) > 0.01 || std::fabs(error_2[i]) > 0.01; });
  double steady = 0.0;  // largest error over the last 30 s
  for (std::size_t i = target.size() - static_cast<std::size_t>(updates_for(30.0)); i < target.size(); ++i)
    steady = std::max({steady, std::fabs(error_1[i]), std::fabs(error_2[i])});

  report("target_pct", target.back() * 100.0);
  report("settling_updates", static_cast<double>(settled));
  report("settling_s", seconds_of(settled));
  report("steady_error_pct", steady * 100.0);
  EXPECT_GT(target.back(), 0.3);
  EXPECT_LT(settled, total - updates_for(60.0)) << "not settled within 1 % for the last minute";
  EXPECT_LT(steady, 0.01);
  if (c.check_law) {
    const double mean_prop_pct =
        (model.state().engines[0].prop_rpm + model.state().engines[1].prop_rpm) / 2.0 / RATED_RPM * 100.0;
    EXPECT_NEAR(target.back() * 100.0, sea_level_target_pct(c.mode, mean_prop_pct), 0.05);
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, TorqueHold, ::testing::ValuesIn(TORQUE_HOLD_CASES),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// ---------------------------------------------------------------------------
// Propeller governing by condition-lever detent

struct GoverningCase {
  const char* name;
  int detent;
  double ias_kt;  // 0: on the runway
};

void PrintTo(const GoverningCase& c, std::ostream* os) { *os << c.name; }

constexpr double BAND_TRAIL_PCT = 0.05;

class Governing : public ClosedLoopTest, public ::testing::WithParamInterface<GoverningCase> {};

const GoverningCase GOVERNING_CASES[] = {
    {"RunwayDetent0", 0, 0.0},        {"RunwayDetent1", 1, 0.0},        {"Flight160ktDetent1", 1, 160.0},
    {"Flight200ktDetent0", 0, 200.0}, {"Flight220ktDetent1", 1, 220.0},
};

TEST_P(Governing, PropellerSpeedComesIntoItsBand) {
  const GoverningCase& c = GetParam();
  GaugeId dial_1 = place_engine("proprpm1");
  GaugeId dial_2 = place_engine("proprpm2");
  GaugeId quadrant = place_engine("throttle.levers");
  start(c.ias_kt > 0.0 ? AircraftModel::in_flight(8000.0, c.ias_kt) : AircraftModel::engines_running_on_runway());
  tick();
  drag(quadrant, COND_LEVER_1.x, COND_LEVER_1.top + 100, COND_LEVER_1.top + DETENT_Y[c.detent]);
  drag(quadrant, COND_LEVER_2.x, COND_LEVER_2.top + 100, COND_LEVER_2.top + DETENT_Y[c.detent]);

  const int total = updates_for(120.0);
  std::vector<double> error_1, error_2;
  for (int i = 0; i < total; ++i) {
    tick();
    const double band_centre = governed_percent(c.detent, model.state().ias_kt);
    error_1.push_back(value(dial_1, eg::DIAL_READOUT) - band_centre);
    error_2.push_back(value(dial_2, eg::DIAL_READOUT) - band_centre);
  }
  // In flight at detent 1 the band moves with the airspeed and the speed
  // trails its edge by a few hundredths.
  const long settled = settle_index(error_1.size(), [&](std::size_t i) {
    return std::fabs(error_1[i]) > 0.5 + BAND_TRAIL_PCT || std::fabs(error_2[i]) > 0.5 + BAND_TRAIL_PCT;
  });
  double last_minute = 0.0;
  for (std::size_t i = error_1.size() - static_cast<std::size_t>(updates_for(60.0)); i < error_1.size(); ++i)
    last_minute = std::max({last_minute, std::fabs(error_1[i]), std::fabs(error_2[i])});
  report("band_centre_pct", governed_percent(c.detent, model.state().ias_kt));
  report("max_error_last_minute_pct", last_minute);
  report("settling_updates", static_cast<double>(settled));
  report("settling_s", seconds_of(settled));
  report("final_error_pct", std::max(std::fabs(error_1.back()), std::fabs(error_2.back())));
  EXPECT_LT(settled, total - updates_for(60.0)) << "not within the band for the last minute";
  // The aircraft's own propeller speed agrees with the dials.
  EXPECT_NEAR(model.state().engines[0].prop_rpm / RATED_RPM * 100.0, value(dial_1, eg::DIAL_READOUT), 0.1);
  EXPECT_NEAR(model.state().engines[1].prop_rpm / RATED_RPM * 100.0, value(dial_2, eg::DIAL_READOUT), 0.1);
}

INSTANTIATE_TEST_SUITE_P(Detents, Governing, ::testing::ValuesIn(GOVERNING_CASES),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// ---------------------------------------------------------------------------
// Engine-2 propeller brake

// The update on which the engine-2 indication completes a brake transition,
// by the dial's law: two needle calls per update, each closing 2 % of the gap
// to the reference (0 while braking, else the real speed of that update);
// the run-down starts from the real speed, the run-up from 0, and each ends
// once within 10 rpm. `real_rpm` holds the aircraft's speed for each update.
long transition_updates(const std::vector<double>& real_rpm, bool braking) {
  double shown = braking ? real_rpm.front() : 0.0;
  for (std::size_t u = 0; u < real_rpm.size(); ++u) {
    const double reference = braking ? 0.0 : real_rpm[u];
    for (int call = 0; call < 2; ++call) {
      shown -= (shown - reference) * 0.02;
      if (braking ? reference + 10.0 > shown : reference - 10.0 < shown) return static_cast<long>(u) + 1;
    }
  }
  return -1;
}

TEST_F(ClosedLoopTest, PropellerBrakeRunsTheIndicationDownAndUp) {
  GaugeId starters = place_engine("starters");
  place_engine("proprpm1");
  GaugeId dial_2 = place_engine("proprpm2");
  place_engine("throttle.levers");  // without the quadrant's drawn condition levers the start panel feathers
  start(AircraftModel::engines_running_on_runway());
  run_seconds(30.0);  // governed at 100 %
  ASSERT_NEAR(model.state().engines[1].prop_rpm, RATED_RPM, 6.0);

  // The second needle shows the result of the update's last needle call.
  auto shown = [&] { return value(dial_2, eg::DIAL_NEEDLE_2); };
  std::vector<double> real_rpm;
  bool unlock_seen = false;
  click(starters, STARTERS_BRAKE.x, STARTERS_BRAKE.y);
  do {
    tick();
    real_rpm.push_back(model.state().engines[1].prop_rpm);
    unlock_seen = unlock_seen || value(starters, eg::UNLOCK_LIGHT) == 0.0;
    ASSERT_LT(real_rpm.size(), 1000u) << "the indication never reached 0";
  } while (shown() != 0.0);
  const long run_down = static_cast<long>(real_rpm.size());
  report("run_down_updates", static_cast<double>(run_down));
  report("run_down_s", seconds_of(run_down));
  report("rpm_at_brake", real_rpm.front());
  EXPECT_EQ(run_down, transition_updates(real_rpm, true));
  EXPECT_TRUE(unlock_seen);

  // Held: PROP BRK lit, the engine-2 throttle held at 0 on the aircraft, the
  // readout at 0 while the real propeller still turns.
  run_seconds(10.0);
  EXPECT_EQ(value(starters, eg::PROP_BRK_LIGHT), 0.0);
  EXPECT_EQ(value(starters, eg::UNLOCK_LIGHT), 1.0);
  EXPECT_EQ(model.state().engines[1].throttle, 0.0);
  EXPECT_EQ(value(dial_2, eg::DIAL_READOUT), 0.0);
  EXPECT_GT(model.state().engines[1].prop_rpm, 1000.0);

  click(starters, STARTERS_BRAKE.x, STARTERS_BRAKE.y);
  real_rpm.clear();
  do {
    tick();
    real_rpm.push_back(model.state().engines[1].prop_rpm);
    ASSERT_LT(real_rpm.size(), 1000u) << "the indication never caught up";
  } while (shown() != model.state().engines[1].prop_rpm);
  const long run_up = static_cast<long>(real_rpm.size());
  report("run_up_updates", static_cast<double>(run_up));
  report("run_up_s", seconds_of(run_up));
  EXPECT_EQ(run_up, transition_updates(real_rpm, false));
  tick();
  EXPECT_EQ(value(starters, eg::UNLOCK_LIGHT), 1.0);
  EXPECT_EQ(value(dial_2, eg::DIAL_NEEDLE), model.state().engines[1].prop_rpm);
}

// ---------------------------------------------------------------------------
// Engine start

class EngineStart : public ClosedLoopTest {
 protected:
  // Cold and dark; the condition levers go to the feather detent, which lets
  // fuel in; the selector turns from OFF to `position`.
  void prepare(int position) {
    starters = place_engine("starters");
    place_engine("proprpm1");
    place_engine("proprpm2");
    quadrant = place_engine("throttle.levers");
    start(AircraftModel::cold_and_dark());
    tick();
    drag(quadrant, COND_LEVER_1.x, COND_LEVER_1.top + 100, COND_LEVER_1.top + DETENT_Y[2]);
    drag(quadrant, COND_LEVER_2.x, COND_LEVER_2.top + 100, COND_LEVER_2.top + DETENT_Y[2]);
    for (int i = position; i < 4; ++i) click(starters, STARTERS_KNOB_DOWN.x, STARTERS_KNOB_DOWN.y);
    tick();
    panel.clear_key_events();
  }
  double start_value(int engine) const { return panel.var(engine == 0 ? 0x237 : 0x241); }

  GaugeId starters = 0;
  GaugeId quadrant = 0;
};

TEST_F(EngineStart, StartAPlusBBringsBothEnginesToIdle) {
  prepare(0);
  ASSERT_GT(model.state().engines[0].mixture, 0.0) << "the condition lever let no fuel in";
  click(starters, STARTERS_START_1.x, STARTERS_START_1.y);
  click(starters, STARTERS_START_2.x, STARTERS_START_2.y);
  long updates = 0;
  bool on_legend_1 = false, on_legend_2 = false;
  while (start_value(0) <= 700.0 || start_value(1) <= 700.0) {
    tick();
    ++updates;
    on_legend_1 = on_legend_1 || value(starters, eg::START_BUTTON_1) == 1.0;
    on_legend_2 = on_legend_2 || value(starters, eg::START_BUTTON_2) == 1.0;
    ASSERT_LT(updates, updates_for(120.0)) << "no start within two minutes";
  }
  report("start_updates", static_cast<double>(updates));
  report("start_s", seconds_of(updates));
  EXPECT_TRUE(on_legend_1 && on_legend_2) << "ON legend while the starters ran";
  run_seconds(30.0);
  for (int engine = 0; engine < 2; ++engine) {
    const aircraft::EngineState& e = model.state().engines[static_cast<std::size_t>(engine)];
    EXPECT_TRUE(e.running);
    EXPECT_FALSE(e.starter) << "starter still engaged after the start";
    EXPECT_GT(start_value(engine), 700.0);
  }
  EXPECT_EQ(value(starters, eg::START_BUTTON_1), 0.0);
  EXPECT_EQ(value(starters, eg::START_BUTTON_2), 0.0);
  report("idle_start_value", start_value(0));
}

struct FirstStartCase {
  const char* name;
  int engine;
  Point button;
  std::size_t legend;
  std::uint32_t start_event;
};

void PrintTo(const FirstStartCase& c, std::ostream* os) { *os << c.name; }

class FirstStartAtStartA : public EngineStart, public ::testing::WithParamInterface<FirstStartCase> {};

const FirstStartCase FIRST_START_CASES[] = {
    {"Engine1", 0, STARTERS_START_1, eg::START_BUTTON_1, 0x1018C},
    {"Engine2", 1, STARTERS_START_2, eg::START_BUTTON_2, 0x10192},
};

TEST_P(FirstStartAtStartA, OnlyLightsFail) {
  const FirstStartCase& c = GetParam();
  prepare(2);  // START A
  click(starters, c.button.x, c.button.y);
  double peak = 0.0;
  for (int i = updates_for(60.0); i > 0; --i) {
    tick();
    peak = std::max(peak, start_value(c.engine));
  }
  report("peak_start_value", peak);
  EXPECT_EQ(count_events(c.start_event), 1);
  EXPECT_EQ(value(starters, c.legend), 2.0) << "FAIL legend";
  const aircraft::EngineState& e = model.state().engines[static_cast<std::size_t>(c.engine)];
  EXPECT_FALSE(e.running);
  EXPECT_FALSE(e.starter);
  EXPECT_LT(peak, 700.0);
  EXPECT_GT(peak, 0.0) << "the single command turned the engine a little";
}

INSTANTIATE_TEST_SUITE_P(Engines, FirstStartAtStartA, ::testing::ValuesIn(FIRST_START_CASES),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// ---------------------------------------------------------------------------
// IAS speed law through a climb

TEST_F(ClosedLoopTest, IasLawHoldsAirspeedThroughAClimb) {
  GaugeId controls = place_autopilot("Autopilot controls");
  GaugeId pm = place_engine("power.management");
  place_engine("proprpm1");
  place_engine("proprpm2");
  AircraftState initial = AircraftModel::in_flight(5000.0, 180.0);
  initial.autopilot.altitude_target_ft = 13000.0;  // the selected altitude, taken at the first update
  start(initial);
  tick();
  // Climb power held by the torque holds (engaged from a commanded throttle
  // of 0, so the first corrections pull the power back) and IAS engaged at
  // the present airspeed.
  for (int i = 0; i < 2; ++i) click(pm, PM_MODE_UP.x, PM_MODE_UP.y);
  click(pm, PM_HOLD_1.x, PM_HOLD_1.y);
  click(pm, PM_HOLD_2.x, PM_HOLD_2.y);
  click(controls, AP_BUTTON.x, AP_BUTTON.y);
  click(controls, IAS_BUTTON.x, IAS_BUTTON.y);
  const double engaged_at = model.state().ias_kt;
  const double start_altitude = model.state().altitude_ft;

  long updates = 0;
  std::vector<double> error;
  while (value(controls, ag::ALT_LAMP) != 1.0) {
    tick();
    ++updates;
    if (updates > updates_for(60.0) && value(controls, ag::ALT_LAMP) != 1.0) {
      EXPECT_EQ(value(controls, ag::IAS_LAMP), 1.0);
      error.push_back(model.state().ias_kt - model.state().autopilot.airspeed_target_kt);
    }
    ASSERT_LT(updates, updates_for(1200.0)) << "no capture within 20 minutes";
  }
  const double band = std::max(std::fabs(*std::min_element(error.begin(), error.end())),
                               std::fabs(*std::max_element(error.begin(), error.end())));
  double mean_climb_fpm = (model.state().altitude_ft - start_altitude) / (seconds_of(updates) / 60.0);
  report("engaged_ias_kt", engaged_at);
  report("airspeed_target_kt", model.state().autopilot.airspeed_target_kt);
  report("climb_s", seconds_of(updates));
  report("mean_climb_fpm", mean_climb_fpm);
  report("max_ias_error_kt_after_60s", band);
  EXPECT_NEAR(model.state().autopilot.airspeed_target_kt, engaged_at, 1.0);
  EXPECT_GT(mean_climb_fpm, 300.0) << "a sustained climb";
  EXPECT_LT(band, 2.0);
}

// ---------------------------------------------------------------------------
// Altitude preselect: ALTSEL arms, captures and ALT holds

struct AltselCase {
  const char* name;
  double from_ft;
  double selected_ft;
  int vs_steps;  // wheel clicks; positive = vertical-speed target up
  double throttle;
};

void PrintTo(const AltselCase& c, std::ostream* os) { *os << c.name; }

class AltitudePreselect : public ClosedLoopTest, public ::testing::WithParamInterface<AltselCase> {};

const AltselCase ALTSEL_CASES[] = {
    {"Climb5000To8000", 5000.0, 8000.0, 10, 0.8},
    {"Descend9000To6000", 9000.0, 6000.0, -15, 0.2},
};

TEST_P(AltitudePreselect, CapturesAndHoldsTheSelectedAltitude) {
  const AltselCase& c = GetParam();
  GaugeId controls = place_autopilot("Autopilot controls");
  GaugeId wheel = place_autopilot("vs_wheel");
  AircraftState initial = AircraftModel::in_flight(c.from_ft, 190.0);
  initial.autopilot.altitude_target_ft = c.selected_ft;
  for (auto& engine : initial.engines) engine.throttle = c.throttle;
  start(initial);
  tick();
  for (int i = 0; i < std::abs(c.vs_steps); ++i) {
    const Point p = c.vs_steps > 0 ? WHEEL_LOWER : WHEEL_UPPER;
    click(wheel, p.x, p.y);
  }
  click(controls, AP_BUTTON.x, AP_BUTTON.y);
  click(controls, ALTSEL_BUTTON.x, ALTSEL_BUTTON.y);
  tick();
  EXPECT_EQ(value(controls, ag::ALTSEL_LAMP), 1.0);

  long to_capture = 0;
  while (value(controls, ag::ALT_LAMP) != 1.0) {
    tick();
    ++to_capture;
    ASSERT_LT(to_capture, updates_for(600.0)) << "no capture";
  }
  const double at_capture = model.state().altitude_ft;
  std::vector<double> error;
  for (int i = updates_for(180.0); i > 0; --i) {
    tick();
    error.push_back(model.state().altitude_ft - c.selected_ft);
  }
  const auto after_60s = error.begin() + updates_for(60.0);
  double held = 0.0;
  for (auto it = after_60s; it != error.end(); ++it) held = std::max(held, std::fabs(*it));
  double overshoot = 0.0;
  for (double e : error) overshoot = std::max(overshoot, (c.selected_ft > c.from_ft ? e : -e));
  report("capture_s", seconds_of(to_capture));
  report("capture_distance_ft", std::fabs(at_capture - c.selected_ft));
  report("overshoot_ft", overshoot);
  report("max_error_ft_60s_after_capture", held);
  report("final_error_ft", std::fabs(error.back()));
  EXPECT_LT(std::fabs(at_capture - c.selected_ft), 100.0);
  EXPECT_EQ(value(controls, ag::ALTSEL_LAMP), 0.0);
  EXPECT_EQ(value(controls, ag::ALT_LAMP), 1.0);
  EXPECT_LT(held, 5.0);
}

INSTANTIATE_TEST_SUITE_P(Cases, AltitudePreselect, ::testing::ValuesIn(ALTSEL_CASES),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// ---------------------------------------------------------------------------
// Mode annunciation: one word per shared position

// The mode panel's eleven buttons, at the centres of their areas.
constexpr Point MODE_BUTTONS[] = {
    {183, 108} /* ALT */,       {183, 29} /* IAS */,    {301, 29} /* AP */,    {64, 108} /* APP */,
    {64, 148} /* lower left */, {304, 148} /* cycle */, {64, 29} /* HDG */,    {64, 69} /* NAV */,
    {186, 69} /* ALTSEL */,     {304, 69} /* YD */,     {124, 66} /* group */,
};

constexpr std::size_t ADI_LOC = 4;  // Autopilot ADIdisplay: LOC, VOR and HDG share one position
constexpr std::size_t ADI_HDG = 6;

// The words shown at each position shared by several string elements of a
// gauge, where more than one is shown: "x,y: WORD WORD".
std::vector<std::string> overlapping_words(const panelhost::Panel& panel, GaugeId gauge) {
  std::map<std::pair<int, int>, std::vector<std::string>> shown;
  for (const auto& view : panel.elements(gauge)) {
    if (view.element->kind != STRING || view.text.empty()) continue;
    shown[{view.element->position.x, view.element->position.y}].push_back(view.text);
  }
  std::vector<std::string> overlaps;
  for (const auto& [at, words] : shown) {
    if (words.size() < 2) continue;
    std::string line = std::to_string(at.first) + "," + std::to_string(at.second) + ":";
    for (const std::string& word : words) line += " " + word;
    overlaps.push_back(line);
  }
  return overlaps;
}

TEST_F(ClosedLoopTest, AnyButtonSequenceShowsOneModeWordPerPosition) {
  GaugeId controls = place_autopilot("Autopilot controls");
  GaugeId display = place_autopilot("Autopilot display");
  GaugeId adi = place_autopilot("Autopilot ADIdisplay");
  AircraftState initial = AircraftModel::in_flight(5000.0, 180.0);
  initial.autopilot.altitude_target_ft = 5300.0;  // the selected altitude: IAS and ALTSEL capture it
  start(initial);
  tick();
  std::mt19937 random(20260415);
  std::uniform_int_distribution<std::size_t> button(0, std::size(MODE_BUTTONS) - 1);
  std::uniform_int_distribution<int> pause(1, 40);
  std::string presses;
  int lateral_words_seen = 0;
  for (int press = 0; press < 600; ++press) {
    const std::size_t b = button(random);
    presses += std::to_string(b) + " ";
    click(controls, MODE_BUTTONS[b].x, MODE_BUTTONS[b].y);
    for (int i = pause(random); i > 0; --i) {
      tick();
      for (GaugeId gauge : {display, adi}) {
        const auto overlaps = overlapping_words(panel, gauge);
        ASSERT_TRUE(overlaps.empty()) << panel.header(gauge)->name << " shows " << overlaps.front()
                                      << " after the buttons " << presses;
      }
    }
    for (std::size_t e = ADI_LOC; e <= ADI_HDG; ++e) lateral_words_seen += panel.element(adi, e).text.empty() ? 0 : 1;
  }
  report("presses_leaving_a_lateral_word", lateral_words_seen);
  EXPECT_GT(lateral_words_seen, 0) << "the sequence never engaged a lateral mode";
}

}  // namespace
}  // namespace closed_loop
