// The model's constants, shared by the files that carry out its jobs
// (aircraft_model.cpp: presets and dynamics; key_events.cpp: what the
// panel's key events do; host_variables.cpp: the tokens written and the
// sampled row; attitude.cpp: heading, bank and pitch). The README's
// "Constants" table says what each stands for.
// Not part of the model's interface: included by its own files only.
#pragma once

#include <algorithm>
#include <cmath>

namespace aircraft {

// ---- units
inline constexpr double FEET_PER_METRE = 1.0 / 0.3048;
inline constexpr double MS_PER_KNOT = 0.514444;         // metres per second in one knot
inline constexpr double MS_PER_FPM = 0.3048 / 60.0;     // metres per second in one foot per minute
inline constexpr double VS_TOKEN_UNITS_PER_MS = 256.0;  // the host reports vertical speed in 1/256 m/s
inline constexpr double GRAVITY = 9.80665;              // m/s^2

// ---- standard atmosphere (troposphere)
inline constexpr double SEA_LEVEL_DENSITY = 1.225;            // kg/m^3
inline constexpr double SEA_LEVEL_TEMPERATURE_C = 15.0;       // deg C
inline constexpr double LAPSE_RATE_C_PER_FT = 0.0019812;      // temperature fall per foot of height
inline constexpr double DENSITY_ALTITUDE_FACTOR = 6.8756e-6;  // per foot, in sigma = (1 - f h)^e
inline constexpr double DENSITY_EXPONENT = 4.2559;
inline constexpr double KELVIN = 273.15;

// ---- airframe
inline constexpr double MASS_KG = 20000.0;             // aircraft mass
inline constexpr double WING_AREA_M2 = 61.0;           // reference wing area
inline constexpr double ASPECT_RATIO = 12.0;           // wing span squared over area
inline constexpr double SPAN_EFFICIENCY = 0.8;         // span efficiency in induced drag
inline constexpr double ZERO_LIFT_DRAG = 0.028;        // drag coefficient, clean, at zero lift
inline constexpr double FULL_FLAP_DRAG = 0.05;         // extra drag coefficient with flaps fully down
inline constexpr double MAX_LIFT_COEFFICIENT = 2.5;    // bound on the lift coefficient used for induced drag
inline constexpr double ROLLING_FRICTION = 0.02;       // wheel rolling resistance, fraction of weight
inline constexpr double PARKING_BRAKE_FRICTION = 0.5;  // braking force available, fraction of weight

// ---- flaps and quadrant levers
inline constexpr int FLAP_NOTCHES = 4;                   // up, two intermediate settings, full
inline constexpr double FLAP_TRAVEL_TIME_S = 12.0;       // time for the flaps to run from up to full
inline constexpr double FLAP_TOKEN_FULL = 16383.0;       // flaps token at full flaps
inline constexpr double LEFT_LEVER_FULL = 70000.0;       // left lever's far end on its token scale
inline constexpr double LEFT_LEVER_TRAVEL_TIME_S = 1.0;  // time for the left lever to run end to end
inline constexpr double KEY_SCALE = 16384.0;             // key-event value of a throttle or fuel lever at full travel
inline constexpr double PROP_KEY_SCALE = 16380.0;        // key-event value of a propeller lever at full travel: the
                                                         // governing reads the lever back as fraction x 16380

// ---- engines (per engine)
inline constexpr double IDLE_CORE_PCT = 76.0;  // gas-generator speed at idle
inline constexpr double MAX_CORE_PCT = 100.0;  // gas-generator speed at full throttle
// start value token per percent: idle reads 760, start complete above 700
inline constexpr double START_VALUE_PER_CORE_PCT = 10.0;
inline constexpr double STARTER_CORE_PCT = 28.0;              // speed the starter alone turns the gas generator to
inline constexpr double STARTER_TIME_CONSTANT_S = 5.0;        // lag of the gas generator on the starter
inline constexpr double STARTER_HOLD_S = 0.5;                 // the starter runs this long after each start command
inline constexpr double STARTER_MIN_VOLTS = 20.0;             // below this the starter does not turn
inline constexpr double LIGHT_OFF_CORE_PCT = 12.0;            // combustion starts at this speed with starter and fuel
inline constexpr double SELF_SUSTAIN_CORE_PCT = 40.0;         // below this a lit engine without starter flames out
inline constexpr double CORE_SPOOL_TIME_CONSTANT_S = 5.0;     // lag of a running gas generator
inline constexpr double CORE_RUNDOWN_TIME_CONSTANT_S = 10.0;  // lag of a stopped engine running down
inline constexpr double DRIVE_START_CORE_PCT = 40.0;  // gas-generator speed at which the power turbine starts to drive
inline constexpr double IDLE_TORQUE = 0.06;           // torque at idle, fraction of full scale
inline constexpr double SEA_LEVEL_FULL_TORQUE = 1.2;  // torque at full throttle at sea level
inline constexpr double TORQUE_DENSITY_EXPONENT = 0.5;     // full-throttle torque falls as density ratio to this power
inline constexpr double TORQUE_TIME_CONSTANT_S = 1.0;      // lag of torque on the throttle
inline constexpr double REVERSE_POWER_FRACTION = 0.5;      // power demand per unit of reverse throttle
inline constexpr double REVERSE_THRUST_FRACTION = 0.4;     // reverse thrust per unit of forward thrust at that power
inline constexpr double BATTERY_VOLTS = 24.0;              // bus with the battery alone
inline constexpr double GENERATOR_VOLTS = 28.0;            // bus with a generator on line
inline constexpr double GENERATOR_CUT_IN_CORE_PCT = 60.0;  // gas-generator speed at which the generator comes on line

// ---- propellers (per propeller)
inline constexpr double RATED_PROP_RPM = 1200.0;        // 100 % propeller speed
inline constexpr double RATED_SHAFT_POWER_W = 2.05e6;   // shaft power at 100 % torque and 100 % speed
inline constexpr double PROP_EFFICIENCY = 0.8;          // thrust power over shaft power in flight
inline constexpr double STATIC_THRUST_N_PER_W = 0.015;  // thrust per watt at low speed (bounds thrust near standstill)
inline constexpr double FEATHER_LEVER_FRACTION = 0.05;  // propeller lever below this: blades feathered
inline constexpr double GOVERNOR_MIN_RPM = 780.0;       // governed speed just above the feather stop
inline constexpr double GOVERNOR_MAX_RPM = 1260.0;      // governed speed with the lever full forward
inline constexpr double FEATHERED_PROP_RPM = 200.0;     // a feathered propeller driven by a running engine
inline constexpr double WINDMILL_RPM_PER_KT = 5.0;      // unfeathered propeller of a stopped engine, in flight
inline constexpr double PROP_TIME_CONSTANT_S = 1.5;     // lag of propeller speed on its target

// ---- flight path and the host's autopilot
inline constexpr double ROTATE_IAS_KT = 110.0;               // lift-off speed
inline constexpr double MIN_SPEED_CLEAN_KT = 100.0;          // no climb is held below this speed, flaps up
inline constexpr double MIN_SPEED_FLAP_REDUCTION_KT = 25.0;  // minimum speed lowered by this at full flaps
inline constexpr double VS_PER_KT_ABOVE_MIN_FPM = 100.0;     // climb allowed per knot above the minimum speed
inline constexpr double VS_LIMIT_FPM = 6000.0;               // largest vertical speed commanded
inline constexpr double VS_TIME_CONSTANT_S = 2.0;            // lag of vertical speed on the command
inline constexpr double ALT_CAPTURE_GAIN_PER_MIN = 4.0;      // altitude hold: fpm commanded per foot of error
// within this the hold corrects whatever the vertical-speed target
inline constexpr double ALT_CAPTURE_ZONE_FT = 200.0;
inline constexpr double VS_STEP_FPM = 100.0;             // one step of the vertical-speed target
inline constexpr double AIRSPEED_STEP_KT = 1.0;          // one step of the airspeed target
inline constexpr double AIRSPEED_TARGET_MAX_KT = 999.0;  // airspeed target range 0..this
inline constexpr double ANGLE_STEP_DEG = 1.0;            // one step of the heading target or course

inline double clamp(double v, double lo, double hi) { return std::min(std::max(v, lo), hi); }

// An angle in degrees brought into [0, 360).
inline double wrap_degrees(double deg) {
  const double r = std::fmod(deg, 360.0);
  return r < 0.0 ? r + 360.0 : r;
}

}  // namespace aircraft
