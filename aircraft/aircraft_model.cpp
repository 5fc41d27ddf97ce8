// The simulated aircraft: constants, presets, key events, one step of first-order
// dynamics, and the host variables written after each step.
#include "aircraft_model.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "runtime/panel.h"

namespace aircraft {
namespace {

// ---- units
constexpr double FEET_PER_METRE = 1.0 / 0.3048;
constexpr double MS_PER_KNOT = 0.514444;         // metres per second in one knot
constexpr double MS_PER_FPM = 0.3048 / 60.0;     // metres per second in one foot per minute
constexpr double VS_TOKEN_UNITS_PER_MS = 256.0;  // the host reports vertical speed in 1/256 m/s
constexpr double GRAVITY = 9.80665;              // m/s^2

// ---- standard atmosphere (troposphere)
constexpr double SEA_LEVEL_DENSITY = 1.225;            // kg/m^3
constexpr double SEA_LEVEL_TEMPERATURE_C = 15.0;       // deg C
constexpr double LAPSE_RATE_C_PER_FT = 0.0019812;      // temperature fall per foot of height
constexpr double DENSITY_ALTITUDE_FACTOR = 6.8756e-6;  // per foot, in sigma = (1 - f h)^e
constexpr double DENSITY_EXPONENT = 4.2559;
constexpr double KELVIN = 273.15;

// ---- airframe
constexpr double MASS_KG = 20000.0;             // aircraft mass
constexpr double WING_AREA_M2 = 61.0;           // reference wing area
constexpr double ASPECT_RATIO = 12.0;           // wing span squared over area
constexpr double SPAN_EFFICIENCY = 0.8;         // span efficiency in induced drag
constexpr double ZERO_LIFT_DRAG = 0.028;        // drag coefficient, clean, at zero lift
constexpr double FULL_FLAP_DRAG = 0.05;         // extra drag coefficient with flaps fully down
constexpr double MAX_LIFT_COEFFICIENT = 2.5;    // bound on the lift coefficient used for induced drag
constexpr double ROLLING_FRICTION = 0.02;       // wheel rolling resistance, fraction of weight
constexpr double PARKING_BRAKE_FRICTION = 0.5;  // braking force available, fraction of weight

// ---- flaps and quadrant levers
constexpr int FLAP_NOTCHES = 4;                   // up, two intermediate settings, full
constexpr double FLAP_TRAVEL_TIME_S = 12.0;       // time for the flaps to run from up to full
constexpr double FLAP_TOKEN_FULL = 16383.0;       // flaps token at full flaps
constexpr double LEFT_LEVER_FULL = 70000.0;       // left lever's far end on its token scale
constexpr double LEFT_LEVER_TRAVEL_TIME_S = 1.0;  // time for the left lever to run end to end
constexpr double KEY_SCALE = 16384.0;             // key-event value of a throttle or fuel lever at full travel
constexpr double PROP_KEY_SCALE = 16380.0;        // key-event value of a propeller lever at full travel: the
                                                  // governing reads the lever back as fraction x 16380

// ---- engines (per engine)
constexpr double IDLE_CORE_PCT = 76.0;  // gas-generator speed at idle
constexpr double MAX_CORE_PCT = 100.0;  // gas-generator speed at full throttle
constexpr double START_VALUE_PER_CORE_PCT =
    10.0;                                  // start value token per percent: idle reads 760, start complete above 700
constexpr double STARTER_CORE_PCT = 28.0;  // speed the starter alone turns the gas generator to
constexpr double STARTER_TIME_CONSTANT_S = 5.0;        // lag of the gas generator on the starter
constexpr double STARTER_HOLD_S = 0.5;                 // the starter runs this long after each start command
constexpr double STARTER_MIN_VOLTS = 20.0;             // below this the starter does not turn
constexpr double LIGHT_OFF_CORE_PCT = 12.0;            // combustion starts at this speed with starter and fuel
constexpr double SELF_SUSTAIN_CORE_PCT = 40.0;         // below this a lit engine without starter flames out
constexpr double CORE_SPOOL_TIME_CONSTANT_S = 5.0;     // lag of a running gas generator
constexpr double CORE_RUNDOWN_TIME_CONSTANT_S = 10.0;  // lag of a stopped engine running down
constexpr double DRIVE_START_CORE_PCT = 40.0;          // gas-generator speed at which the power turbine starts to drive
constexpr double IDLE_TORQUE = 0.06;                   // torque at idle, fraction of full scale
constexpr double SEA_LEVEL_FULL_TORQUE = 1.2;          // torque at full throttle at sea level
constexpr double TORQUE_DENSITY_EXPONENT = 0.5;        // full-throttle torque falls as density ratio to this power
constexpr double TORQUE_TIME_CONSTANT_S = 1.0;         // lag of torque on the throttle
constexpr double REVERSE_POWER_FRACTION = 0.5;         // power demand per unit of reverse throttle
constexpr double REVERSE_THRUST_FRACTION = 0.4;        // reverse thrust per unit of forward thrust at that power
constexpr double BATTERY_VOLTS = 24.0;                 // bus with the battery alone
constexpr double GENERATOR_VOLTS = 28.0;               // bus with a generator on line
constexpr double GENERATOR_CUT_IN_CORE_PCT = 60.0;     // gas-generator speed at which the generator comes on line

// ---- propellers (per propeller)
constexpr double RATED_PROP_RPM = 1200.0;        // 100 % propeller speed
constexpr double RATED_SHAFT_POWER_W = 2.05e6;   // shaft power at 100 % torque and 100 % speed
constexpr double PROP_EFFICIENCY = 0.8;          // thrust power over shaft power in flight
constexpr double STATIC_THRUST_N_PER_W = 0.015;  // thrust per watt at low speed (bounds thrust near standstill)
constexpr double FEATHER_LEVER_FRACTION = 0.05;  // propeller lever below this: blades feathered
constexpr double GOVERNOR_MIN_RPM = 780.0;       // governed speed just above the feather stop
constexpr double GOVERNOR_MAX_RPM = 1260.0;      // governed speed with the lever full forward
constexpr double FEATHERED_PROP_RPM = 200.0;     // a feathered propeller driven by a running engine
constexpr double WINDMILL_RPM_PER_KT = 5.0;      // unfeathered propeller of a stopped engine, in flight
constexpr double PROP_TIME_CONSTANT_S = 1.5;     // lag of propeller speed on its target

// ---- flight path and the host's autopilot
constexpr double ROTATE_IAS_KT = 110.0;               // lift-off speed
constexpr double MIN_SPEED_CLEAN_KT = 100.0;          // no climb is held below this speed, flaps up
constexpr double MIN_SPEED_FLAP_REDUCTION_KT = 25.0;  // minimum speed lowered by this at full flaps
constexpr double VS_PER_KT_ABOVE_MIN_FPM = 100.0;     // climb allowed per knot above the minimum speed
constexpr double VS_LIMIT_FPM = 6000.0;               // largest vertical speed commanded
constexpr double VS_TIME_CONSTANT_S = 2.0;            // lag of vertical speed on the command
constexpr double ALT_CAPTURE_GAIN_PER_MIN = 4.0;      // altitude hold: fpm commanded per foot of error
constexpr double ALT_CAPTURE_ZONE_FT = 200.0;     // within this the hold corrects whatever the vertical-speed target
constexpr double VS_STEP_FPM = 100.0;             // one step of the vertical-speed target
constexpr double AIRSPEED_STEP_KT = 1.0;          // one step of the airspeed target
constexpr double AIRSPEED_TARGET_MAX_KT = 999.0;  // airspeed target range 0..this
constexpr double ANGLE_STEP_DEG = 1.0;            // one step of the heading target or course

double clamp(double v, double lo, double hi) { return std::min(std::max(v, lo), hi); }

// A key-event value as a fraction of a lever's full travel, within [lo, hi].
double lever_fraction(std::int32_t value, double full_scale, double lo, double hi) {
  return clamp(static_cast<double>(value) / full_scale, lo, hi);
}

double wrap_degrees(double deg) {
  double r = std::fmod(deg, 360.0);
  return r < 0.0 ? r + 360.0 : r;
}

// Power demand of a throttle setting: forward fraction, or a share of reverse.
double power_demand(double throttle) {
  return throttle >= 0.0 ? std::min(throttle, 1.0) : std::min(-throttle, 1.0) * REVERSE_POWER_FRACTION;
}

// Fraction of its power the power turbine can give at this gas-generator speed.
double drive_fraction(const EngineState& engine) {
  return clamp((engine.core_pct - DRIVE_START_CORE_PCT) / (IDLE_CORE_PCT - DRIVE_START_CORE_PCT), 0.0, 1.0);
}

bool feathered(const EngineState& engine) { return engine.prop_lever < FEATHER_LEVER_FRACTION; }

// The speed the governor holds for a propeller lever position.
double governed_rpm(double lever) {
  double f = (clamp(lever, FEATHER_LEVER_FRACTION, 1.0) - FEATHER_LEVER_FRACTION) / (1.0 - FEATHER_LEVER_FRACTION);
  return GOVERNOR_MIN_RPM + f * (GOVERNOR_MAX_RPM - GOVERNOR_MIN_RPM);
}

double lever_for_rpm(double rpm) {
  double f = clamp((rpm - GOVERNOR_MIN_RPM) / (GOVERNOR_MAX_RPM - GOVERNOR_MIN_RPM), 0.0, 1.0);
  return FEATHER_LEVER_FRACTION + f * (1.0 - FEATHER_LEVER_FRACTION);
}

// Propeller thrust (newtons) of one engine at this true airspeed.
double engine_thrust(const EngineState& engine, double tas_ms) {
  if (feathered(engine)) return 0.0;
  double power = std::max(engine.torque, 0.0) * (engine.prop_rpm / RATED_PROP_RPM) * RATED_SHAFT_POWER_W;
  double per_watt = tas_ms > 0.0 ? std::min(STATIC_THRUST_N_PER_W, PROP_EFFICIENCY / tas_ms) : STATIC_THRUST_N_PER_W;
  double thrust = power * per_watt;
  return engine.throttle < 0.0 ? -REVERSE_THRUST_FRACTION * thrust : thrust;
}

// Aerodynamic drag (newtons) in flight, lift equal to weight.
double flight_drag(const AircraftState& s, double tas_ms) {
  double q = 0.5 * SEA_LEVEL_DENSITY * density_ratio(s) * tas_ms * tas_ms;
  if (q <= 0.0) return 0.0;
  double lift_coefficient = std::min(MASS_KG * GRAVITY / (q * WING_AREA_M2), MAX_LIFT_COEFFICIENT);
  double induced = lift_coefficient * lift_coefficient / (std::numbers::pi * ASPECT_RATIO * SPAN_EFFICIENCY);
  return q * WING_AREA_M2 * (ZERO_LIFT_DRAG + FULL_FLAP_DRAG * s.flaps + induced);
}

// The host's lateral modes are exclusive: heading, nav and approach each
// toggle, and engaging one releases the other two. The lower-left state (the
// back course) qualifies the approach: engaging it engages the approach on the
// back course, releasing heading and nav; releasing the approach releases it.
void press_lateral_mode(AutopilotSettings& ap, std::uint32_t id) {
  const bool engage = id == key::HEADING_HOLD    ? !ap.heading_hold
                      : id == key::NAV_HOLD      ? !ap.nav_hold
                      : id == key::APPROACH_HOLD ? !ap.approach_hold
                                                 : !ap.lower_left;
  if (engage) {
    ap.heading_hold = id == key::HEADING_HOLD;
    ap.nav_hold = id == key::NAV_HOLD;
    ap.approach_hold = id == key::APPROACH_HOLD || id == key::LOWER_LEFT;
    ap.lower_left = id == key::LOWER_LEFT;
  } else if (id == key::HEADING_HOLD) {
    ap.heading_hold = false;
  } else if (id == key::NAV_HOLD) {
    ap.nav_hold = false;
  } else if (id == key::APPROACH_HOLD) {
    ap.approach_hold = false;
    ap.lower_left = false;
  } else {
    ap.lower_left = false;  // the approach stays engaged, now on the front course
  }
}

void record(std::vector<UnhandledEvent>& list, std::uint32_t id, std::int32_t value) {
  for (auto& entry : list) {
    if (entry.id == id) {
      entry.last_value = value;
      ++entry.count;
      return;
    }
  }
  list.push_back({id, value, 1});
}

}  // namespace

double density_ratio(const AircraftState& s) {
  double h = std::max(s.altitude_ft, -2000.0);
  double standard = std::pow(std::max(1.0 - DENSITY_ALTITUDE_FACTOR * h, 0.05), DENSITY_EXPONENT);
  double standard_k = SEA_LEVEL_TEMPERATURE_C - LAPSE_RATE_C_PER_FT * h + KELVIN;
  return standard * standard_k / (standard_k + s.isa_deviation_c);
}

double air_temperature_c(const AircraftState& s) {
  return SEA_LEVEL_TEMPERATURE_C - LAPSE_RATE_C_PER_FT * s.altitude_ft + s.isa_deviation_c;
}

double true_airspeed_kt(const AircraftState& s) { return s.ias_kt / std::sqrt(density_ratio(s)); }

double bus_volts(const AircraftState& s) {
  for (const auto& engine : s.engines)
    if (engine.running && engine.core_pct >= GENERATOR_CUT_IN_CORE_PCT) return GENERATOR_VOLTS;
  return s.battery ? BATTERY_VOLTS : 0.0;
}

double full_throttle_torque(const AircraftState& s) {
  return SEA_LEVEL_FULL_TORQUE * std::pow(density_ratio(s), TORQUE_DENSITY_EXPONENT);
}

double lift_coefficient(const AircraftState& s) {
  const double ias_ms = std::max(s.ias_kt, 0.0) * MS_PER_KNOT;  // indicated: sea-level dynamic pressure
  const double q = 0.5 * SEA_LEVEL_DENSITY * ias_ms * ias_ms;
  return q > 0.0 ? std::min(MASS_KG * GRAVITY / (q * WING_AREA_M2), MAX_LIFT_COEFFICIENT) : MAX_LIFT_COEFFICIENT;
}

// ---- presets

AircraftState AircraftModel::cold_and_dark() {
  AircraftState s;
  for (auto& engine : s.engines) engine = EngineState{};
  s.on_ground = true;
  s.parking_brake = true;
  s.battery = true;
  s.panel_lights = false;
  return s;
}

AircraftState AircraftModel::engines_running_on_runway() {
  AircraftState s = cold_and_dark();
  for (auto& engine : s.engines) {
    engine.mixture = 1.0;
    engine.prop_lever = 1.0;
    engine.running = true;
    engine.core_pct = IDLE_CORE_PCT;
    engine.torque = IDLE_TORQUE;
    engine.prop_rpm = GOVERNOR_MAX_RPM;
  }
  return s;
}

AircraftState AircraftModel::in_flight(double altitude_ft, double ias_kt) {
  AircraftState s = engines_running_on_runway();
  s.on_ground = false;
  s.parking_brake = false;
  s.altitude_ft = altitude_ft;
  s.ground_elevation_ft = std::min(0.0, altitude_ft);
  s.ias_kt = ias_kt;
  s.autopilot.altitude_target_ft = altitude_ft;
  // Trim: each engine gives half the power level flight needs, at 100 % propeller speed.
  double tas_ms = true_airspeed_kt(s) * MS_PER_KNOT;
  double thrust_per_watt =
      tas_ms > 0.0 ? std::min(STATIC_THRUST_N_PER_W, PROP_EFFICIENCY / tas_ms) : STATIC_THRUST_N_PER_W;
  double torque = flight_drag(s, tas_ms) / thrust_per_watt / 2.0 / RATED_SHAFT_POWER_W;
  double full = full_throttle_torque(s);
  double throttle = clamp((torque - IDLE_TORQUE) / (full - IDLE_TORQUE), 0.0, 1.0);
  for (auto& engine : s.engines) {
    engine.throttle = throttle;
    engine.prop_lever = lever_for_rpm(RATED_PROP_RPM);
    engine.prop_rpm = RATED_PROP_RPM;
    engine.core_pct = IDLE_CORE_PCT + throttle * (MAX_CORE_PCT - IDLE_CORE_PCT);
    engine.torque = IDLE_TORQUE + throttle * (full - IDLE_TORQUE);
  }
  return s;
}

// ---- construction and the panel

AircraftModel::AircraftModel(const AircraftState& initial) : state_(initial) {}

AircraftModel::~AircraftModel() { detach(); }

void AircraftModel::attach(panelhost::Panel& panel) {
  detach();
  panel_ = &panel;
  previous_hook_ = panel.on_key_event;
  auto previous = previous_hook_;
  panel.on_key_event = [this, previous](const panelhost::KeyEvent& event) {
    apply_key_event(event.id, event.value);
    if (previous) previous(event);
  };
  write_tokens();
}

void AircraftModel::detach() {
  if (panel_ == nullptr) return;
  panel_->on_key_event = previous_hook_;
  previous_hook_ = nullptr;
  panel_ = nullptr;
}

void AircraftModel::set_enabled(bool enabled) {
  enabled_ = enabled;
  if (enabled_) write_tokens();
}

// ---- key events

void AircraftModel::apply_key_event(std::uint32_t id, std::int32_t value) {
  if (!enabled_) return;
  AircraftState& s = state_;
  AutopilotSettings& ap = s.autopilot;
  auto engine_of = [id](std::uint32_t engine_1_event) { return id == engine_1_event ? 0u : 1u; };
  switch (id) {
    case key::THROTTLE_1:
    case key::THROTTLE_2:
      s.engines[engine_of(key::THROTTLE_1)].throttle = lever_fraction(value, KEY_SCALE, -1.0, 1.0);
      break;
    case key::PROP_LEVER_1:
    case key::PROP_LEVER_2:
      s.engines[engine_of(key::PROP_LEVER_1)].prop_lever = lever_fraction(value, PROP_KEY_SCALE, 0.0, 1.0);
      break;
    case key::MIXTURE_1:
    case key::MIXTURE_2:
      s.engines[engine_of(key::MIXTURE_1)].mixture = lever_fraction(value, KEY_SCALE, 0.0, 1.0);
      break;
    case key::START_1:
    case key::START_2:
      s.engines[engine_of(key::START_1)].starter_time_left_s = STARTER_HOLD_S;
      break;
    case key::FLAPS_UP:
      s.flaps_notch = std::max(s.flaps_notch - 1, 0);
      break;
    case key::FLAPS_DOWN:
      s.flaps_notch = std::min(s.flaps_notch + 1, FLAP_NOTCHES - 1);
      break;
    case key::LEFT_LEVER:
      s.left_lever_target = s.left_lever_target > 0.0 ? 0.0 : LEFT_LEVER_FULL;
      break;
    case key::T_HANDLE:
      s.t_handle_a = static_cast<double>(value);
      s.t_handle_b = static_cast<double>(value);
      break;
    case key::AP_MASTER:
      ap.master = !ap.master;
      break;
    case key::YAW_DAMPER:
      ap.yaw_damper = !ap.yaw_damper;
      break;
    case key::HEADING_HOLD:
    case key::NAV_HOLD:
    case key::APPROACH_HOLD:
    case key::LOWER_LEFT:
      press_lateral_mode(ap, id);
      break;
    case key::ALTITUDE_HOLD:
      ap.altitude_hold = !ap.altitude_hold;
      break;
    case key::ALTITUDE_HOLD_OFF:
      ap.altitude_hold = false;
      break;
    case key::ALTITUDE_TARGET:
      ap.altitude_target_ft = static_cast<double>(value);
      break;
    case key::AIRSPEED_TARGET:
      ap.airspeed_target_kt = clamp(static_cast<double>(value), 0.0, AIRSPEED_TARGET_MAX_KT);
      break;
    case key::VS_UP:
      ap.vs_target_fpm = std::min(ap.vs_target_fpm + VS_STEP_FPM, VS_LIMIT_FPM);
      break;
    case key::VS_DOWN:
      ap.vs_target_fpm = std::max(ap.vs_target_fpm - VS_STEP_FPM, -VS_LIMIT_FPM);
      break;
    case key::AIRSPEED_UP:
      ap.airspeed_target_kt = std::min(ap.airspeed_target_kt + AIRSPEED_STEP_KT, AIRSPEED_TARGET_MAX_KT);
      break;
    case key::AIRSPEED_DOWN:
      ap.airspeed_target_kt = std::max(ap.airspeed_target_kt - AIRSPEED_STEP_KT, 0.0);
      break;
    case key::HEADING_RIGHT:
      ap.heading_target_deg = wrap_degrees(ap.heading_target_deg + ANGLE_STEP_DEG);
      break;
    case key::HEADING_LEFT:
      ap.heading_target_deg = wrap_degrees(ap.heading_target_deg - ANGLE_STEP_DEG);
      break;
    case key::COURSE_RIGHT:
      ap.course_deg = wrap_degrees(ap.course_deg + ANGLE_STEP_DEG);
      break;
    case key::COURSE_LEFT:
      ap.course_deg = wrap_degrees(ap.course_deg - ANGLE_STEP_DEG);
      break;
    default:
      record(unhandled_, id, value);
      break;
  }
}

// ---- dynamics

void AircraftModel::integrate_engine(EngineState& e, double dt) const {
  const bool fuel = e.mixture > 0.0;
  e.starter = e.starter_time_left_s > 0.0 && bus_volts(state_) >= STARTER_MIN_VOLTS;
  e.starter_time_left_s = std::max(e.starter_time_left_s - dt, 0.0);

  if (!fuel) e.running = false;
  if (e.starter && fuel && e.core_pct >= LIGHT_OFF_CORE_PCT) e.running = true;
  if (e.running && !e.starter && e.core_pct < SELF_SUSTAIN_CORE_PCT) e.running = false;

  const double demand = power_demand(e.throttle);
  double core_target = 0.0;
  double core_lag = CORE_RUNDOWN_TIME_CONSTANT_S;
  if (e.running) {
    core_target = IDLE_CORE_PCT + demand * (MAX_CORE_PCT - IDLE_CORE_PCT);
    core_lag = CORE_SPOOL_TIME_CONSTANT_S;
  } else if (e.starter) {
    core_target = STARTER_CORE_PCT;
    core_lag = STARTER_TIME_CONSTANT_S;
  }
  e.core_pct += (core_target - e.core_pct) * dt / core_lag;

  const double drive = e.running ? drive_fraction(e) : 0.0;
  const double full = full_throttle_torque(state_);
  const double torque_target = drive * (IDLE_TORQUE + demand * (full - IDLE_TORQUE));
  e.torque += (torque_target - e.torque) * dt / TORQUE_TIME_CONSTANT_S;

  const double setpoint = feathered(e) ? FEATHERED_PROP_RPM : governed_rpm(e.prop_lever);
  const double windmill =
      (feathered(e) || state_.on_ground) ? 0.0 : std::min(setpoint, WINDMILL_RPM_PER_KT * state_.ias_kt);
  const double prop_target = std::max(drive * setpoint, windmill);
  e.prop_rpm += (prop_target - e.prop_rpm) * dt / PROP_TIME_CONSTANT_S;
}

void AircraftModel::integrate_flight(double dt) {
  AircraftState& s = state_;
  const AutopilotSettings& ap = s.autopilot;
  const double sigma = density_ratio(s);
  double tas_ms = std::max(s.ias_kt, 0.0) / std::sqrt(sigma) * MS_PER_KNOT;
  const double thrust = engine_thrust(s.engines[0], tas_ms) + engine_thrust(s.engines[1], tas_ms);
  const double weight = MASS_KG * GRAVITY;

  // Flight path: the host's altitude hold (with the autopilot master on)
  // captures its target; otherwise the aircraft flies the vertical-speed target.
  double vs_command = ap.vs_target_fpm;
  if (ap.master && ap.altitude_hold) {
    const double error = ap.altitude_target_ft - s.altitude_ft;
    const double toward = ap.vs_target_fpm * error > 0.0 ? std::fabs(ap.vs_target_fpm) : 0.0;
    const double limit =
        std::max(toward, std::fabs(error) < ALT_CAPTURE_ZONE_FT ? ALT_CAPTURE_GAIN_PER_MIN * ALT_CAPTURE_ZONE_FT : 0.0);
    vs_command = std::copysign(std::min(ALT_CAPTURE_GAIN_PER_MIN * std::fabs(error), limit), error);
  }
  const double min_speed = MIN_SPEED_CLEAN_KT - MIN_SPEED_FLAP_REDUCTION_KT * s.flaps;
  vs_command = std::min(vs_command, VS_PER_KT_ABOVE_MIN_FPM * (s.ias_kt - min_speed));
  vs_command = clamp(vs_command, -VS_LIMIT_FPM, VS_LIMIT_FPM);

  if (s.on_ground && s.ias_kt >= ROTATE_IAS_KT && vs_command > 0.0) s.on_ground = false;

  double accel = 0.0;
  if (s.on_ground) {
    s.vs_fpm = 0.0;
    s.altitude_ft = s.ground_elevation_ft;
    const double q = 0.5 * SEA_LEVEL_DENSITY * sigma * tas_ms * tas_ms;
    const double net = thrust - q * WING_AREA_M2 * (ZERO_LIFT_DRAG + FULL_FLAP_DRAG * s.flaps);
    const double resist = weight * (ROLLING_FRICTION + (s.parking_brake ? PARKING_BRAKE_FRICTION : 0.0));
    if (tas_ms <= 0.0 && std::fabs(net) <= resist) {
      accel = 0.0;
    } else {
      accel = (net - std::copysign(resist, tas_ms > 0.0 ? 1.0 : net)) / MASS_KG;
    }
  } else {
    s.vs_fpm += (vs_command - s.vs_fpm) * dt / VS_TIME_CONSTANT_S;
    const double sin_path = clamp(s.vs_fpm * MS_PER_FPM / std::max(tas_ms, 1.0), -1.0, 1.0);
    accel = (thrust - flight_drag(s, tas_ms)) / MASS_KG - GRAVITY * sin_path;
    s.altitude_ft += s.vs_fpm * dt / 60.0;
    if (s.altitude_ft <= s.ground_elevation_ft && s.vs_fpm < 0.0) {
      s.on_ground = true;
      s.altitude_ft = s.ground_elevation_ft;
      s.vs_fpm = 0.0;
    }
  }
  tas_ms = std::max(tas_ms + accel * dt, 0.0);
  s.ias_kt = tas_ms * std::sqrt(density_ratio(s)) / MS_PER_KNOT;

  // Flaps and the left lever run at their rates toward their settings.
  const double flap_target = static_cast<double>(s.flaps_notch) / (FLAP_NOTCHES - 1);
  const double flap_step = dt / FLAP_TRAVEL_TIME_S;
  s.flaps += clamp(flap_target - s.flaps, -flap_step, flap_step);
  const double lever_step = LEFT_LEVER_FULL * dt / LEFT_LEVER_TRAVEL_TIME_S;
  s.left_lever += clamp(s.left_lever_target - s.left_lever, -lever_step, lever_step);
}

void AircraftModel::step() {
  if (!enabled_) return;
  for (auto& engine : state_.engines) integrate_engine(engine, STEP_SECONDS);
  integrate_flight(STEP_SECONDS);
  state_.attitude = advance_attitude(state_, STEP_SECONDS);
  ++state_.steps;
  state_.time_s = static_cast<double>(state_.steps) * STEP_SECONDS;
  write_tokens();
}

// ---- host variables

const std::vector<std::uint32_t>& AircraftModel::written_tokens() {
  // As write_tokens() writes them, in its order.
  static const std::vector<std::uint32_t> tokens = {
      token::TORQUE_1,       token::TORQUE_2,    token::STARTER_1,       token::STARTER_2,       token::START_VALUE_1,
      token::START_VALUE_2,  token::PROP_RPM_1,  token::PROP_RPM_2,      token::PROP_LEVER_1,    token::PROP_LEVER_2,
      token::THROTTLE_1,     token::THROTTLE_2,  token::MIXTURE_1,       token::MIXTURE_2,       token::AIR_TEMPERATURE,
      token::ALTITUDE_M,     token::ALTITUDE_FT, token::AIRSPEED,        token::VERTICAL_SPEED,  token::BUS_VOLTS,
      token::PANEL_LIGHTS,   token::FLAPS,       token::LEFT_LEVER,      token::T_HANDLE_A,      token::T_HANDLE_B,
      token::AP_MASTER,      token::YAW_DAMPER,  token::HEADING_HOLD,    token::NAV_HOLD,        token::APPROACH_HOLD,
      token::ALTITUDE_HOLD,  token::LOWER_LEFT,  token::ALTITUDE_TARGET, token::AIRSPEED_TARGET, token::VS_TARGET,
      token::HEADING_TARGET, token::COURSE};
  return tokens;
}

void AircraftModel::write_tokens() const {
  if (panel_ == nullptr || !enabled_) return;
  panelhost::Panel& p = *panel_;
  const AircraftState& s = state_;
  const AutopilotSettings& ap = s.autopilot;
  auto flag = [](bool b) { return b ? 1.0 : 0.0; };
  const EngineState& e1 = s.engines[0];
  const EngineState& e2 = s.engines[1];

  p.set_var(token::TORQUE_1, e1.torque);
  p.set_var(token::TORQUE_2, e2.torque);
  p.set_var(token::STARTER_1, flag(e1.starter));
  p.set_var(token::STARTER_2, flag(e2.starter));
  p.set_var(token::START_VALUE_1, e1.core_pct * START_VALUE_PER_CORE_PCT);
  p.set_var(token::START_VALUE_2, e2.core_pct * START_VALUE_PER_CORE_PCT);
  p.set_var(token::PROP_RPM_1, e1.prop_rpm);
  p.set_var(token::PROP_RPM_2, e2.prop_rpm);
  p.set_var(token::PROP_LEVER_1, e1.prop_lever);
  p.set_var(token::PROP_LEVER_2, e2.prop_lever);
  p.set_var(token::THROTTLE_1, e1.throttle);
  p.set_var(token::THROTTLE_2, e2.throttle);
  p.set_var(token::MIXTURE_1, e1.mixture);
  p.set_var(token::MIXTURE_2, e2.mixture);

  p.set_var(token::AIR_TEMPERATURE, air_temperature_c(s));
  p.set_var(token::ALTITUDE_M, s.altitude_ft / FEET_PER_METRE);
  p.set_var(token::ALTITUDE_FT, s.altitude_ft);
  p.set_var(token::AIRSPEED, s.ias_kt);
  p.set_var(token::VERTICAL_SPEED, s.vs_fpm * MS_PER_FPM * VS_TOKEN_UNITS_PER_MS);

  p.set_var(token::BUS_VOLTS, bus_volts(s));
  p.set_var(token::PANEL_LIGHTS, flag(s.panel_lights));
  p.set_var(token::FLAPS, s.flaps * FLAP_TOKEN_FULL);
  p.set_var(token::LEFT_LEVER, s.left_lever);
  p.set_var(token::T_HANDLE_A, s.t_handle_a);
  p.set_var(token::T_HANDLE_B, s.t_handle_b);

  p.set_var(token::AP_MASTER, flag(ap.master));
  p.set_var(token::YAW_DAMPER, flag(ap.yaw_damper));
  p.set_var(token::HEADING_HOLD, flag(ap.heading_hold));
  p.set_var(token::NAV_HOLD, flag(ap.nav_hold));
  p.set_var(token::APPROACH_HOLD, flag(ap.approach_hold));
  p.set_var(token::ALTITUDE_HOLD, flag(ap.altitude_hold));
  p.set_var(token::LOWER_LEFT, flag(ap.lower_left));
  p.set_var(token::ALTITUDE_TARGET, ap.altitude_target_ft);
  p.set_var(token::AIRSPEED_TARGET, ap.airspeed_target_kt);
  p.set_var(token::VS_TARGET, ap.vs_target_fpm);
  p.set_var(token::HEADING_TARGET, ap.heading_target_deg);
  p.set_var(token::COURSE, ap.course_deg);
}

namespace {

double flag(bool b) { return b ? 1.0 : 0.0; }

// A quantity of the sampled row: its name and how it is read from the state
// (`engine` for the engines' quantities).
struct Quantity {
  std::string name;
  double (*read)(const AircraftState& s, std::size_t engine);
  std::size_t engine = 0;
};

// The row's quantities in their order.
const std::vector<Quantity>& quantities() {
  static const std::vector<Quantity> table = [] {
    using S = const AircraftState&;
    std::vector<Quantity> q = {
        {"time_s", [](S s, std::size_t) { return s.time_s; }},
        {"altitude_ft", [](S s, std::size_t) { return s.altitude_ft; }},
        {"ias_kt", [](S s, std::size_t) { return s.ias_kt; }},
        {"tas_kt", [](S s, std::size_t) { return true_airspeed_kt(s); }},
        {"vs_fpm", [](S s, std::size_t) { return s.vs_fpm; }},
        {"on_ground", [](S s, std::size_t) { return flag(s.on_ground); }},
        {"parking_brake", [](S s, std::size_t) { return flag(s.parking_brake); }},
        {"air_temperature_c", [](S s, std::size_t) { return air_temperature_c(s); }},
        {"density_ratio", [](S s, std::size_t) { return density_ratio(s); }},
        {"flaps", [](S s, std::size_t) { return s.flaps; }},
        {"flaps_notch", [](S s, std::size_t) { return static_cast<double>(s.flaps_notch); }},
        {"left_lever", [](S s, std::size_t) { return s.left_lever; }},
        {"t_handle_a", [](S s, std::size_t) { return s.t_handle_a; }},
        {"t_handle_b", [](S s, std::size_t) { return s.t_handle_b; }},
        {"bus_volts", [](S s, std::size_t) { return bus_volts(s); }},
        {"panel_lights", [](S s, std::size_t) { return flag(s.panel_lights); }},
    };
    for (std::size_t i = 0; i < std::tuple_size_v<decltype(AircraftState::engines)>; ++i) {
      const std::string prefix = "engine" + std::to_string(i + 1) + ".";
      q.push_back({prefix + "throttle", [](S s, std::size_t e) { return s.engines[e].throttle; }, i});
      q.push_back({prefix + "prop_lever", [](S s, std::size_t e) { return s.engines[e].prop_lever; }, i});
      q.push_back({prefix + "mixture", [](S s, std::size_t e) { return s.engines[e].mixture; }, i});
      q.push_back({prefix + "starter", [](S s, std::size_t e) { return flag(s.engines[e].starter); }, i});
      q.push_back({prefix + "running", [](S s, std::size_t e) { return flag(s.engines[e].running); }, i});
      q.push_back({prefix + "core_pct", [](S s, std::size_t e) { return s.engines[e].core_pct; }, i});
      q.push_back({prefix + "torque", [](S s, std::size_t e) { return s.engines[e].torque; }, i});
      q.push_back({prefix + "prop_rpm", [](S s, std::size_t e) { return s.engines[e].prop_rpm; }, i});
    }
    const std::vector<Quantity> autopilot = {
        {"ap.master", [](S s, std::size_t) { return flag(s.autopilot.master); }},
        {"ap.yaw_damper", [](S s, std::size_t) { return flag(s.autopilot.yaw_damper); }},
        {"ap.heading_hold", [](S s, std::size_t) { return flag(s.autopilot.heading_hold); }},
        {"ap.nav_hold", [](S s, std::size_t) { return flag(s.autopilot.nav_hold); }},
        {"ap.approach_hold", [](S s, std::size_t) { return flag(s.autopilot.approach_hold); }},
        {"ap.altitude_hold", [](S s, std::size_t) { return flag(s.autopilot.altitude_hold); }},
        {"ap.lower_left", [](S s, std::size_t) { return flag(s.autopilot.lower_left); }},
        {"ap.altitude_target_ft", [](S s, std::size_t) { return s.autopilot.altitude_target_ft; }},
        {"ap.vs_target_fpm", [](S s, std::size_t) { return s.autopilot.vs_target_fpm; }},
        {"ap.airspeed_target_kt", [](S s, std::size_t) { return s.autopilot.airspeed_target_kt; }},
        {"ap.heading_target_deg", [](S s, std::size_t) { return s.autopilot.heading_target_deg; }},
        {"ap.course_deg", [](S s, std::size_t) { return s.autopilot.course_deg; }},
    };
    q.insert(q.end(), autopilot.begin(), autopilot.end());
    return q;
  }();
  return table;
}

}  // namespace

std::vector<std::pair<std::string, double>> AircraftModel::sample() const {
  std::vector<std::pair<std::string, double>> row;
  row.reserve(quantities().size());
  for (const Quantity& q : quantities()) row.emplace_back(q.name, q.read(state_, q.engine));
  return row;
}

double AircraftModel::quantity(std::size_t index) const {
  const Quantity& q = quantities().at(index);
  return q.read(state_, q.engine);
}

std::optional<std::size_t> AircraftModel::quantity_index(std::string_view name) {
  const std::vector<Quantity>& table = quantities();
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (table[i].name == name) return i;
  }
  return std::nullopt;
}

}  // namespace aircraft
