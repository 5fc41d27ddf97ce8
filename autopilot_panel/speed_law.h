// The IAS speed law of `Autopilot controls`: while IAS is engaged the module
// holds the airspeed target by nudging the host's vertical-speed target up
// (fast: more climb bleeds speed) or down (slow), paced by the host's tick
// count. The law's memory (previous sample, trend and next-due tick) lives in
// AutopilotState; the speed-law element calls speed_law_update on every
// update while IAS is engaged.
#pragma once

#include "autopilot_state.h"
#include "panel_services.h"

inline constexpr double LAW_RUN_INTERVAL = 6.0;  // ticks added to the tick count after a run
inline constexpr double LAW_RATE_FACTOR = 21.0;  // airspeed change per run -> trend
inline constexpr double LAW_ANTICIPATION_GAIN = 0.012;
inline constexpr double LAW_VS_SCALE = 0.77;  // host vertical speed -> units of the vertical-speed target
inline constexpr double LAW_QUADRATIC_MULTIPLIER = 4000.0;
inline constexpr double LAW_QUADRATIC_DIVISOR = 2800.0;
inline constexpr double LAW_TREND_GAIN = 50.0;
inline constexpr double LAW_SECOND_NUDGE_KT = 10.0;  // airspeed error beyond which a run nudges twice
inline constexpr double LAW_TICK_WRAP = 65532.0;     // next-due tick above this wraps to the start of the count

// One run of the law: nudges the host's vertical-speed target up when the
// aircraft is fast (more climb bleeds speed) and down when it is slow, as long
// as the host's target still lies on the wrong side of the vertical speed the
// law wants.
inline void run_speed_law(double airspeed_sample, double tick) {
  AutopilotState& s = autopilot_state;
  const double a = airspeed_sample;
  const double t = s.airspeed_target;
  const double p = s.law_prev_airspeed;

  s.law_mean_airspeed = (a + p) / 2.0;
  s.law_rate = (a - p) * LAW_RATE_FACTOR;
  s.law_mean_rate = (s.law_rate + s.law_prev_rate) / 2.0;
  s.law_prev_rate = s.law_rate;
  s.law_prev_airspeed = a;
  s.law_next_tick = tick + LAW_RUN_INTERVAL;

  const double m = s.law_mean_airspeed;
  const double r = s.law_rate;
  const double rm = s.law_mean_rate;
  const double v = s.vertical_speed;
  const double vt = s.vs_target;

  // Where the trend will carry the speed: a target the law anticipates.
  const double anticipated = t - LAW_ANTICIPATION_GAIN * r * rm * rm;

  if (anticipated < m) {
    const double wanted =
        LAW_VS_SCALE * v + (m - t) * LAW_QUADRATIC_MULTIPLIER * (m - t) / LAW_QUADRATIC_DIVISOR + rm * LAW_TREND_GAIN;
    if (wanted >= vt) {
      trigger_key_event(KEY_VS_TARGET_UP, 0);
      if (t + LAW_SECOND_NUDGE_KT < a) trigger_key_event(KEY_VS_TARGET_UP, 0);
    }
  } else if (anticipated > m) {
    const double wanted =
        LAW_VS_SCALE * v - (m - t) * LAW_QUADRATIC_MULTIPLIER * (m - t) / LAW_QUADRATIC_DIVISOR + rm * LAW_TREND_GAIN;
    if (wanted <= vt) {
      trigger_key_event(KEY_VS_TARGET_DOWN, 0);
      if (t - LAW_SECOND_NUDGE_KT > a) trigger_key_event(KEY_VS_TARGET_DOWN, 0);
    }
  }
}

// Runs the law when the tick count has passed the next-due tick, then brings a
// next-due tick beyond the counter's wrap round to the start of the count (the
// host's tick count wraps after 65535; 65535 becomes 9).
inline void speed_law_update(double airspeed_sample, double tick) {
  AutopilotState& s = autopilot_state;
  if (tick > s.law_next_tick) run_speed_law(airspeed_sample, tick);
  if (s.law_next_tick > LAW_TICK_WRAP) s.law_next_tick = LAW_RUN_INTERVAL - (LAW_TICK_WRAP - s.law_next_tick);
}
