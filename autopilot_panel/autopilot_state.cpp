/*
 * Defines the single AutopilotState record the gauges share, along with its starting values and
 * the capture-band test. The flags and pictures start at 0, the airspeed target at 180 kt and the
 * cycle button at position 1. law_next_tick starts at -1, so the speed law runs on the first
 * update whose tick count is 0 or more.
 */
#include "autopilot_state.h"

AutopilotState autopilot_state = {
    .ias_mode = 0,
    .altsel_mode = 0,
    .alt_mode = 0,
    .selected_altitude = 0.0,
    .selected_altitude_set = 0,
    .altitude = 0.0,
    .altitude_target = 0.0,
    .airspeed_target = 180.0,
    .airspeed = 0.0,
    .vertical_speed = 0.0,
    .vs_target = 0.0,
    .alt_hold_state = 0,
    .ap_master_state = 0,
    .yaw_damper_state = 0,
    .cycle_position = 1,
    .law_next_tick = -1.0,
    .law_prev_airspeed = 0.0,
    .law_mean_airspeed = 0.0,
    .law_rate = 0.0,
    .law_prev_rate = 0.0,
    .law_mean_rate = 0.0,
    .vs_wheel_frame = 0,
    .hdg_knob_frame = 0,
    .crs_knob_frame = 0,
};

// For a target of 5000 ft, an altitude of 4900.5 or 5099.5 is inside the band, while 4900 and 5100
// are outside.
bool in_capture_band() {
  // NaN or infinite values fail both comparisons: never in the band.
  return autopilot_state.altitude_target - CAPTURE_BAND_FT < autopilot_state.altitude &&
         autopilot_state.altitude < autopilot_state.altitude_target + CAPTURE_BAND_FT;
}
