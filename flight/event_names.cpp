#include "event_names.h"

#include <cstdio>
#include <utility>

#include "aircraft_model.h"

namespace flight {

namespace {

namespace key = aircraft::key;

// Every key event either module sends. The aircraft model acts on those it
// has a constant for; the rest it records and ignores, and they are named
// here by the control that sends them.
constexpr std::pair<std::uint32_t, const char*> NAMES[] = {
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
    {0x10215, "AP from off"},  // ahead of the master when AP and YD are both off
    {key::YAW_DAMPER, "yaw damper"},
    {0x100FF, "YD with AP on"},  // ahead of the yaw damper when AP and YD are both on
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
    {0x10162, "autopilot tick"},  // the mode panel's speed-law element, every update
    // The cycle button sends 0x1011A, 0x1011B, 0x10116; the group button
    // 0x10115 .. 0x1011B (altitude hold off fourth): named by their places.
    {0x10115, "group 1"},
    {0x10116, "group 2, cycle 3"},
    {0x10117, "group 3"},
    {0x1011A, "group 5, cycle 1"},
    {0x1011B, "group 6, cycle 2"},
};

}  // namespace

std::string key_event_name(std::uint32_t id) {
  for (const auto& [event, name] : NAMES) {
    if (event == id) return name;
  }
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", id);
  return text;
}

}  // namespace flight
