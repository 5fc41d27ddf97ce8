#include "event_names.h"

#include <cstdio>
#include <utility>

#include "aircraft_model.h"

namespace flight {

std::string key_event_name(std::uint32_t id) {
  namespace key = aircraft::key;
  static const std::pair<std::uint32_t, const char*> names[] = {
      {key::THROTTLE_1, "throttle 1"},
      {key::THROTTLE_2, "throttle 2"},
      {key::PROP_LEVER_1, "propeller 1"},
      {key::PROP_LEVER_2, "propeller 2"},
      {key::MIXTURE_1, "mixture 1"},
      {key::MIXTURE_2, "mixture 2"},
      {key::START_1, "start 1"},
      {key::START_2, "start 2"},
      {key::FLAPS_UP, "flaps up"},
      {key::FLAPS_DOWN, "flaps down"},
      {key::LEFT_LEVER, "left lever"},
      {key::T_HANDLE, "T-handle"},
      {key::AP_MASTER, "AP master"},
      {key::YAW_DAMPER, "yaw damper"},
      {key::HEADING_HOLD, "heading hold"},
      {key::NAV_HOLD, "nav hold"},
      {key::APPROACH_HOLD, "approach hold"},
      {key::LOWER_LEFT, "lower-left button"},
      {key::ALTITUDE_HOLD, "altitude hold"},
      {key::ALTITUDE_HOLD_OFF, "altitude hold off"},
      {key::ALTITUDE_TARGET, "altitude target"},
      {key::AIRSPEED_TARGET, "airspeed target"},
      {key::VS_UP, "V/S up"},
      {key::VS_DOWN, "V/S down"},
      {key::AIRSPEED_UP, "airspeed up"},
      {key::AIRSPEED_DOWN, "airspeed down"},
      {key::HEADING_RIGHT, "heading right"},
      {key::HEADING_LEFT, "heading left"},
      {key::COURSE_RIGHT, "course right"},
      {key::COURSE_LEFT, "course left"},
  };
  for (const auto& [event, name] : names) {
    if (event == id) return name;
  }
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", id);
  return text;
}

}  // namespace flight
