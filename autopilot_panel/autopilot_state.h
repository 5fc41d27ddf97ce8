// Module-wide values the autopilot gauges share. All the mode logic (the speed
// law, reading the targets back, capture and reset) runs while the host
// updates `Autopilot controls`; the annunciators only read this record and the
// knobs and the wheel change targets in it.
//
// Flags are 32-bit integers holding exactly 0 or 1. Host values are kept as
// reals; a "truncated" value went through to_int32.
//
// Invariant: after every button press and after every complete update of
// `Autopilot controls`, at most one of ias_mode, altsel_mode and alt_mode is 1.
#pragma once

#include <cstdint>

struct AutopilotState {
  std::int32_t ias_mode;               // IAS engaged: altitude hold flies to the selected altitude, the law holds speed
  std::int32_t altsel_mode;            // ALTSEL armed: altitude hold flies to the selected altitude
  std::int32_t alt_mode;               // ALT: altitude held
  double selected_altitude;            // preselected altitude, ft; no limits
  std::int32_t selected_altitude_set;  // selected_altitude has been taken from the host
  double altitude;                     // aircraft altitude, ft (token 0x4A)
  double altitude_target;              // host's altitude-hold target, ft (token 0x6D)
  double airspeed_target;              // host's airspeed target, kt (token 0x74)
  double airspeed;                     // indicated airspeed, kt (token 0x3D)
  double vertical_speed;               // vertical speed as the host reports it (token 0x41)
  double vs_target;                    // host's vertical-speed target, ft/min (token 0x78)
  std::int32_t alt_hold_state;         // host's altitude hold, truncated (token 0x6C)
  std::int32_t ap_master_state;        // host's autopilot master, truncated (token 0x67)
  std::int32_t yaw_damper_state;       // host's yaw damper, truncated (token 0x72)
  std::int32_t cycle_position;         // 1, 2 or 3: position of the cycle button and picture of its lamp
  double law_next_tick;                // the speed law runs when the tick count is above this
  double law_prev_airspeed;            // speed law: airspeed sample of the previous run
  double law_mean_airspeed;            // speed law: mean of this and the previous sample
  double law_rate;                     // speed law: airspeed trend of this run
  double law_prev_rate;                // speed law: trend of the previous run
  double law_mean_rate;                // speed law: mean of this and the previous trend
  std::int32_t vs_wheel_frame;         // picture 0 or 1 of the vertical-speed wheel
  std::int32_t hdg_knob_frame;         // picture 0 to 5 of the heading knob
  std::int32_t crs_knob_frame;         // picture 0 to 5 of the course knob
};

extern AutopilotState autopilot_state;

// Half-width of the altitude capture band, ft.
inline constexpr double CAPTURE_BAND_FT = 100.0;

// The aircraft is within the capture band of the host's altitude-hold target
// (both bounds strict: exactly 100 ft off is outside).
bool in_capture_band();

// Key events shared by more than one gauge.
inline constexpr std::uint32_t KEY_ALTITUDE_HOLD_OFF = 0x10118;  // altitude knob; also part of the group button's set
inline constexpr std::uint32_t KEY_VS_TARGET_UP = 0x10166;       // speed law (fast), wheel lower half
inline constexpr std::uint32_t KEY_VS_TARGET_DOWN = 0x10167;     // speed law (slow), wheel upper half
