// Heading, bank and pitch following the flight path (see attitude.h).
#include "attitude.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "aircraft_constants.h"
#include "aircraft_model.h"

namespace aircraft {

namespace {

constexpr double DEG_PER_RAD = 180.0 / std::numbers::pi;

// Lateral autopilot.
constexpr double BANK_PER_DEG_ERROR = 2.0;  // commanded bank per degree of heading error
constexpr double MAX_BANK_DEG = 25.0;       // bank limit of the heading, nav and approach modes
constexpr double ROLL_RATE_DEG_S = 5.0;     // rate the bank follows its command
constexpr double MIN_TURN_SPEED_MS = 20.0;  // bounds the turn rate of a very slow aircraft

// The wing's rigging: lift coefficient at zero pitch, clean and the extra at
// full flaps, and the lift-curve slope 2 pi AR / (AR + 2) of an aspect ratio
// of 12, per degree.
constexpr double LIFT_AT_ZERO_PITCH = 0.35;
constexpr double FULL_FLAP_LIFT_AT_ZERO_PITCH = 0.8;
constexpr double LIFT_SLOPE_PER_DEG = 0.094;
constexpr double MIN_ANGLE_OF_ATTACK_DEG = -4.0;  // bounds of the angle of attack shown
constexpr double MAX_ANGLE_OF_ATTACK_DEG = 16.0;

// The turn from `heading` to `target` the short way, -180 .. 180 (right positive).
double heading_error(double target, double heading) {
  const double e = wrap_degrees(target - heading);
  return e > 180.0 ? e - 360.0 : e;
}

double true_airspeed_ms(const AircraftState& s) { return std::max(true_airspeed_kt(s), 0.0) * MS_PER_KNOT; }

}  // namespace

Attitude advance_attitude(const AircraftState& s, double dt) {
  Attitude a = s.attitude;
  if (s.on_ground) {
    a.bank_deg = 0.0;
    return a;
  }
  const AutopilotSettings& ap = s.autopilot;
  double bank_command = 0.0;
  if (ap.master && (ap.heading_hold || ap.nav_hold || ap.approach_hold)) {
    double track = ap.course_deg;
    if (ap.heading_hold) track = ap.heading_target_deg;
    if (ap.approach_hold && ap.lower_left) track = ap.course_deg + 180.0;
    bank_command = std::clamp(BANK_PER_DEG_ERROR * heading_error(track, a.heading_deg), -MAX_BANK_DEG, MAX_BANK_DEG);
  }
  const double roll = ROLL_RATE_DEG_S * dt;
  a.bank_deg += std::clamp(bank_command - a.bank_deg, -roll, roll);
  const double tas = std::max(true_airspeed_ms(s), MIN_TURN_SPEED_MS);
  const double turn_deg_s = GRAVITY * std::tan(a.bank_deg / DEG_PER_RAD) / tas * DEG_PER_RAD;
  a.heading_deg = wrap_degrees(a.heading_deg + turn_deg_s * dt);
  return a;
}

double pitch_deg(const AircraftState& s) {
  if (s.on_ground) return 0.0;
  const double path = std::asin(std::clamp(s.vs_fpm * MS_PER_FPM / std::max(true_airspeed_ms(s), 1.0), -1.0, 1.0));
  // A banked wing carries the weight on the vertical part of its lift only.
  const double lift = lift_coefficient(s) / std::max(std::cos(s.attitude.bank_deg / DEG_PER_RAD), 0.5);
  const double at_zero = LIFT_AT_ZERO_PITCH + FULL_FLAP_LIFT_AT_ZERO_PITCH * s.flaps;
  const double attack =
      std::clamp((lift - at_zero) / LIFT_SLOPE_PER_DEG, MIN_ANGLE_OF_ATTACK_DEG, MAX_ANGLE_OF_ATTACK_DEG);
  return path * DEG_PER_RAD + attack;
}

}  // namespace aircraft
