// What the panel's key events do to the aircraft: levers set from their
// values, start commands, flaps and quadrant levers, the host autopilot's
// modes and targets; any other id is recorded as unhandled.
#include <cmath>

#include "aircraft_constants.h"
#include "aircraft_model.h"

namespace aircraft {
namespace {

// A key-event value as a fraction of a lever's full travel, within [lo, hi].
double lever_fraction(std::int32_t value, double full_scale, double lo, double hi) {
  return clamp(static_cast<double>(value) / full_scale, lo, hi);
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

}  // namespace aircraft
