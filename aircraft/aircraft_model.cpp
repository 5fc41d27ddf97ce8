// The simulated aircraft: the values derived from its state, the presets,
// the attachment to a panel and one step of first-order dynamics. Its key
// events are in key_events.cpp, the host variables it writes and its sampled
// row in host_variables.cpp, the constants in aircraft_constants.h.
#include "aircraft_model.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "aircraft_constants.h"
#include "runtime/panel.h"

namespace aircraft {
namespace {

// Power demand of a throttle setting: forward fraction, or a share of reverse.
double power_demand(double throttle) {
  // Forward throttle is capped at 1; reverse gives half its magnitude, so throttle -0.6 demands
  // 0.3 and anything beyond -1 demands 0.5.
  return throttle >= 0.0 ? std::min(throttle, 1.0) : std::min(-throttle, 1.0) * REVERSE_POWER_FRACTION;
}

// Fraction of its power the power turbine can give at this gas-generator speed.
double drive_fraction(const EngineState& engine) {
  // Linear from 40 % to idle 76 %, so a gas generator at 58 % gives 0.5, and idle or above gives
  // 1.
  return clamp((engine.core_pct - DRIVE_START_CORE_PCT) / (IDLE_CORE_PCT - DRIVE_START_CORE_PCT), 0.0, 1.0);
}

bool feathered(const EngineState& engine) { return engine.prop_lever < FEATHER_LEVER_FRACTION; }

// The speed the governor holds for a propeller lever position.
double governed_rpm(double lever) {
  // The usable lever range 0.05..1 maps linearly onto 780..1260 rpm, so lever 0.525 governs 1020
  // rpm.
  double f = (clamp(lever, FEATHER_LEVER_FRACTION, 1.0) - FEATHER_LEVER_FRACTION) / (1.0 - FEATHER_LEVER_FRACTION);
  return GOVERNOR_MIN_RPM + f * (GOVERNOR_MAX_RPM - GOVERNOR_MIN_RPM);
}

// Inverse of governed_rpm: 1200 rpm gives f = 420/480 = 0.875 and lever 0.88125.
double lever_for_rpm(double rpm) {
  double f = clamp((rpm - GOVERNOR_MIN_RPM) / (GOVERNOR_MAX_RPM - GOVERNOR_MIN_RPM), 0.0, 1.0);
  return FEATHER_LEVER_FRACTION + f * (1.0 - FEATHER_LEVER_FRACTION);
}

// Propeller thrust (newtons) of one engine at this true airspeed.
double engine_thrust(const EngineState& engine, double tas_ms) {
  if (feathered(engine)) return 0.0;
  double power = std::max(engine.torque, 0.0) * (engine.prop_rpm / RATED_PROP_RPM) * RATED_SHAFT_POWER_W;
  // Thrust per watt is capped at the static value up to 0.8/0.015 ≈ 53 m/s true airspeed, then
  // falls as 0.8/TAS.
  double per_watt = tas_ms > 0.0 ? std::min(STATIC_THRUST_N_PER_W, PROP_EFFICIENCY / tas_ms) : STATIC_THRUST_N_PER_W;
  double thrust = power * per_watt;
  // Any negative throttle reverses the thrust, scaled to 0.4 of the forward thrust at the same
  // power.
  return engine.throttle < 0.0 ? -REVERSE_THRUST_FRACTION * thrust : thrust;
}

// Aerodynamic drag (newtons) in flight, lift equal to weight.
double flight_drag(const AircraftState& s, double tas_ms) {
  double q = 0.5 * SEA_LEVEL_DENSITY * density_ratio(s) * tas_ms * tas_ms;
  if (q <= 0.0) return 0.0;
  // The lift coefficient for lift equal to weight, capped at 2.5 so induced drag stays finite at
  // low speed.
  double lift_coefficient = std::min(MASS_KG * GRAVITY / (q * WING_AREA_M2), MAX_LIFT_COEFFICIENT);
  double induced = lift_coefficient * lift_coefficient / (std::numbers::pi * ASPECT_RATIO * SPAN_EFFICIENCY);
  return q * WING_AREA_M2 * (ZERO_LIFT_DRAG + FULL_FLAP_DRAG * s.flaps + induced);
}

}  // namespace

double density_ratio(const AircraftState& s) {
  // Altitude is floored at -2000 ft, and the base at 0.05, so pow never sees a negative base at
  // extreme heights.
  double h = std::max(s.altitude_ft, -2000.0);
  double standard = std::pow(std::max(1.0 - DENSITY_ALTITUDE_FACTOR * h, 0.05), DENSITY_EXPONENT);
  double standard_k = SEA_LEVEL_TEMPERATURE_C - LAPSE_RATE_C_PER_FT * h + KELVIN;
  // Air warmer than standard is thinner: at sea level and ISA+15 the ratio is 288.15/303.15 ≈
  // 0.95.
  return standard * standard_k / (standard_k + s.isa_deviation_c);
}

double air_temperature_c(const AircraftState& s) {
  return SEA_LEVEL_TEMPERATURE_C - LAPSE_RATE_C_PER_FT * s.altitude_ft + s.isa_deviation_c;
}

double true_airspeed_kt(const AircraftState& s) { return s.ias_kt / std::sqrt(density_ratio(s)); }

// Any running engine at 60 % or more puts 28 V on the bus; otherwise the battery alone gives 24 V,
// or 0 with it off.
double bus_volts(const AircraftState& s) {
  for (const auto& engine : s.engines)
    if (engine.running && engine.core_pct >= GENERATOR_CUT_IN_CORE_PCT) return GENERATOR_VOLTS;
  return s.battery ? BATTERY_VOLTS : 0.0;
}

double full_throttle_torque(const AircraftState& s) {
  // Full-throttle torque falls with the square root of density: at sigma 0.25 it is 0.6.
  return SEA_LEVEL_FULL_TORQUE * std::pow(density_ratio(s), TORQUE_DENSITY_EXPONENT);
}

double lift_coefficient(const AircraftState& s) {
  // Indicated speed at sea-level density gives the same dynamic pressure as flight_drag's sigma
  // times TAS squared.
  const double ias_ms = std::max(s.ias_kt, 0.0) * MS_PER_KNOT;  // indicated: sea-level dynamic pressure
  const double q = 0.5 * SEA_LEVEL_DENSITY * ias_ms * ias_ms;
  // At zero or negative airspeed the cap is returned rather than dividing by zero.
  return q > 0.0 ? std::min(MASS_KG * GRAVITY / (q * WING_AREA_M2), MAX_LIFT_COEFFICIENT) : MAX_LIFT_COEFFICIENT;
}

// ---- presets

AircraftState AircraftModel::cold_and_dark() {
  AircraftState s;
  // Default engines: throttle, mixture and prop lever 0, so fuel is cut off and the lever sits
  // below the feather stop.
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
  // Keeps the runway at or below the aircraft, so a negative preset altitude does not start below
  // the ground.
  s.ground_elevation_ft = std::min(0.0, altitude_ft);
  s.ias_kt = ias_kt;
  s.autopilot.altitude_target_ft = altitude_ft;
  // Trim: each engine gives half the power level flight needs, at 100 % propeller speed.
  double tas_ms = true_airspeed_kt(s) * MS_PER_KNOT;
  double thrust_per_watt =
      tas_ms > 0.0 ? std::min(STATIC_THRUST_N_PER_W, PROP_EFFICIENCY / tas_ms) : STATIC_THRUST_N_PER_W;
  // Drag over thrust per watt is the total shaft power; half goes to each engine, and dividing by
  // rated power gives torque, because the prop runs at exactly 100 %.
  double torque = flight_drag(s, tas_ms) / thrust_per_watt / 2.0 / RATED_SHAFT_POWER_W;
  double full = full_throttle_torque(s);
  // Inverts the running torque target with drive 1; a trim needing more than full-throttle torque
  // is clamped and not met.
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

// Restores the panel's hook, so no hook is left calling into a destroyed model.
AircraftModel::~AircraftModel() { detach(); }

void AircraftModel::attach(panelhost::Panel& panel) {
  // Detaching first restores the earlier panel's hook before a new panel is taken.
  detach();
  panel_ = &panel;
  previous_hook_ = panel.on_key_event;
  auto previous = previous_hook_;
  // The model handles the event first, then the earlier hook receives it unchanged.
  panel.on_key_event = [this, previous](const panelhost::KeyEvent& event) {
    apply_key_event(event.id, event.value);
    if (previous) previous(event);
  };
  write_tokens();
}

void AircraftModel::detach() {
  if (panel_ == nullptr) return;
  // Restores the hook present at attach time, overwriting any hook installed after it.
  panel_->on_key_event = previous_hook_;
  previous_hook_ = nullptr;
  panel_ = nullptr;
}

void AircraftModel::set_enabled(bool enabled) {
  enabled_ = enabled;
  // Re-enabling writes at once, replacing any token values a script set while the model was off.
  if (enabled_) write_tokens();
}

// ---- dynamics

void AircraftModel::integrate_engine(EngineState& e, double dt) const {
  const bool fuel = e.mixture > 0.0;
  // The starter is judged before its time is decremented, so the step of the command counts, and
  // it needs at least 20 V.
  e.starter = e.starter_time_left_s > 0.0 && bus_volts(state_) >= STARTER_MIN_VOLTS;
  e.starter_time_left_s = std::max(e.starter_time_left_s - dt, 0.0);

  // Order: fuel cut-off stops combustion; light-off needs starter, fuel and 12 %; without the
  // starter, combustion below 40 % flames out, judged on last step's speed.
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
  // Explicit first-order lag: each step closes dt/lag of the gap, (1/18)/5 ≈ 1.1 % for a running
  // engine.
  e.core_pct += (core_target - e.core_pct) * dt / core_lag;

  const double drive = e.running ? drive_fraction(e) : 0.0;
  const double full = full_throttle_torque(state_);
  // Drive scales the whole target, so at 58 % the engine delivers half the torque the throttle
  // asks for.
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
    // The vertical-speed target sets the rate limit only when it points toward the target
    // altitude; otherwise it contributes nothing.
    const double toward = ap.vs_target_fpm * error > 0.0 ? std::fabs(ap.vs_target_fpm) : 0.0;
    const double limit =
        std::max(toward, std::fabs(error) < ALT_CAPTURE_ZONE_FT ? ALT_CAPTURE_GAIN_PER_MIN * ALT_CAPTURE_ZONE_FT : 0.0);
    // Command is 4 fpm per foot of error, bounded by that limit, or by 800 fpm inside 200 ft.
    // Error 1000 with target 1500 gives 1500 fpm; error 100 with target 0 gives 400; target -500
    // climbing gives 0.
    vs_command = std::copysign(std::min(ALT_CAPTURE_GAIN_PER_MIN * std::fabs(error), limit), error);
  }
  const double min_speed = MIN_SPEED_CLEAN_KT - MIN_SPEED_FLAP_REDUCTION_KT * s.flaps;
  // Climb is capped at 100 fpm per knot above minimum speed, so 90 kt clean forces at most -1000
  // fpm.
  vs_command = std::min(vs_command, VS_PER_KT_ABOVE_MIN_FPM * (s.ias_kt - min_speed));
  vs_command = clamp(vs_command, -VS_LIMIT_FPM, VS_LIMIT_FPM);

  // Lift-off needs 110 kt and a positive command, so with a zero target and no hold the aircraft
  // keeps rolling.
  if (s.on_ground && s.ias_kt >= ROTATE_IAS_KT && vs_command > 0.0) s.on_ground = false;

  double accel = 0.0;
  if (s.on_ground) {
    s.vs_fpm = 0.0;
    s.altitude_ft = s.ground_elevation_ft;
    const double q = 0.5 * SEA_LEVEL_DENSITY * sigma * tas_ms * tas_ms;
    const double net = thrust - q * WING_AREA_M2 * (ZERO_LIFT_DRAG + FULL_FLAP_DRAG * s.flaps);
    const double resist = weight * (ROLLING_FRICTION + (s.parking_brake ? PARKING_BRAKE_FRICTION : 0.0));
    // At rest the aircraft stays put until net force exceeds friction plus brake, about 102 kN for
    // both with the brake set.
    if (tas_ms <= 0.0 && std::fabs(net) <= resist) {
      accel = 0.0;
    } else {
      // Resistance opposes motion, or opposes net force when starting from rest.
      accel = (net - std::copysign(resist, tas_ms > 0.0 ? 1.0 : net)) / MASS_KG;
    }
  } else {
    s.vs_fpm += (vs_command - s.vs_fpm) * dt / VS_TIME_CONSTANT_S;
    // Climbing costs g times the path sine; TAS is floored at 1 m/s to keep the ratio finite.
    const double sin_path = clamp(s.vs_fpm * MS_PER_FPM / std::max(tas_ms, 1.0), -1.0, 1.0);
    accel = (thrust - flight_drag(s, tas_ms)) / MASS_KG - GRAVITY * sin_path;
    s.altitude_ft += s.vs_fpm * dt / 60.0;
    // Touchdown only while descending, pinning the aircraft to the runway.
    if (s.altitude_ft <= s.ground_elevation_ft && s.vs_fpm < 0.0) {
      s.on_ground = true;
      s.altitude_ft = s.ground_elevation_ft;
      s.vs_fpm = 0.0;
    }
  }
  tas_ms = std::max(tas_ms + accel * dt, 0.0);
  // IAS is recomputed at the new altitude's density, so a climb at constant TAS lowers IAS.
  s.ias_kt = tas_ms * std::sqrt(density_ratio(s)) / MS_PER_KNOT;

  // Flaps and the left lever run at their rates toward their settings.
  const double flap_target = static_cast<double>(s.flaps_notch) / (FLAP_NOTCHES - 1);
  const double flap_step = dt / FLAP_TRAVEL_TIME_S;
  // Flaps move 1/12 of full travel per second without overshoot; one notch of a third takes 4 s.
  s.flaps += clamp(flap_target - s.flaps, -flap_step, flap_step);
  const double lever_step = LEFT_LEVER_FULL * dt / LEFT_LEVER_TRAVEL_TIME_S;
  s.left_lever += clamp(s.left_lever_target - s.left_lever, -lever_step, lever_step);
}

void AircraftModel::step() {
  if (!enabled_) return;
  // Engines first, so the flight uses this step's torque and propeller speed; attitude then
  // follows the new flight state.
  for (auto& engine : state_.engines) integrate_engine(engine, STEP_SECONDS);
  integrate_flight(STEP_SECONDS);
  state_.attitude = advance_attitude(state_, STEP_SECONDS);
  ++state_.steps;
  // Time is derived from the step count rather than summed, so rounding does not accumulate.
  state_.time_s = static_cast<double>(state_.steps) * STEP_SECONDS;
  write_tokens();
}

}  // namespace aircraft
