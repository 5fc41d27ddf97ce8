// The host variables the live panel's inspector shows and lets a person set:
// one row per token, with the range a value must lie in.
#include "aircraft_model.h"
#include "live_session.h"

namespace panelhost::serve {

// The table is built on the first call and kept for the life of the program, so callers may hold
// references and pointers into it. Each row pairs a token with the label the inspector shows and
// the smallest and largest value it accepts.
const std::vector<VariableInfo>& inspected_variables() {
  namespace t = aircraft::token;
  static const std::vector<VariableInfo> table = {
      {t::TORQUE_1, "torque 1 (fraction)", 0.0, 2.0},
      {t::TORQUE_2, "torque 2 (fraction)", 0.0, 2.0},
      {t::PROP_RPM_1, "propeller 1 (rpm)", 0.0, 2000.0},
      {t::PROP_RPM_2, "propeller 2 (rpm)", 0.0, 2000.0},
      {t::START_VALUE_1, "gas generator 1 (x10 %)", 0.0, 1200.0},
      {t::START_VALUE_2, "gas generator 2 (x10 %)", 0.0, 1200.0},
      {t::STARTER_1, "starter 1 (0/1)", 0.0, 1.0},
      {t::STARTER_2, "starter 2 (0/1)", 0.0, 1.0},
      {t::THROTTLE_1, "throttle 1 (fraction)", -1.0, 1.0},
      {t::THROTTLE_2, "throttle 2 (fraction)", -1.0, 1.0},
      {t::PROP_LEVER_1, "propeller lever 1 (fraction)", 0.0, 1.0},
      {t::PROP_LEVER_2, "propeller lever 2 (fraction)", 0.0, 1.0},
      {t::MIXTURE_1, "fuel lever 1 (fraction)", 0.0, 1.0},
      {t::MIXTURE_2, "fuel lever 2 (fraction)", 0.0, 1.0},
      {t::AIRSPEED, "airspeed (kt)", 0.0, 500.0},
      {t::ALTITUDE_FT, "altitude (ft)", -2000.0, 60000.0},
      {t::ALTITUDE_M, "altitude (m)", -600.0, 18000.0},
      {t::VERTICAL_SPEED, "vertical speed (1/256 m/s)", -20000.0, 20000.0},
      {t::AIR_TEMPERATURE, "outside air (deg C)", -90.0, 60.0},
      {t::BUS_VOLTS, "main bus (V)", 0.0, 40.0},
      {t::PANEL_LIGHTS, "panel lights (0/1)", 0.0, 1.0},
      {t::FLAPS, "flaps (0..16383)", 0.0, 16383.0},
      {t::LEFT_LEVER, "left lever (0..70000)", 0.0, 70000.0},
      {t::T_HANDLE_A, "T-handle A", -100000.0, 100000.0},
      {t::T_HANDLE_B, "T-handle B", -100000.0, 100000.0},
      {t::AP_MASTER, "AP master (0/1)", 0.0, 1.0},
      {t::YAW_DAMPER, "yaw damper (0/1)", 0.0, 1.0},
      {t::HEADING_HOLD, "heading hold (0/1)", 0.0, 1.0},
      {t::NAV_HOLD, "nav hold (0/1)", 0.0, 1.0},
      {t::APPROACH_HOLD, "approach hold (0/1)", 0.0, 1.0},
      {t::ALTITUDE_HOLD, "altitude hold (0/1)", 0.0, 1.0},
      {t::LOWER_LEFT, "lower-left button (0/1)", 0.0, 1.0},
      {t::ALTITUDE_TARGET, "altitude target (ft)", 0.0, 99999.0},
      {t::AIRSPEED_TARGET, "airspeed target (kt)", 0.0, 500.0},
      {t::VS_TARGET, "vertical speed target (ft/min)", -9999.0, 9999.0},
      {t::HEADING_TARGET, "heading target (deg)", 0.0, 359.0},
      {t::COURSE, "course (deg)", 0.0, 359.0},
  };
  // The same table is returned on every call; it is never changed after it is built.
  return table;
}

// A linear search that returns the first row for the token, or nullptr when the token is not in
// the table; the pointer stays valid because the table is never freed or changed.
const VariableInfo* find_variable(std::uint32_t token) {
  for (const VariableInfo& info : inspected_variables()) {
    if (info.token == token) return &info;
  }
  return nullptr;
}

}  // namespace panelhost::serve
