// Gauge `Autopilot controls`: the autopilot mode-control panel with eleven
// push buttons and twelve lamps. Besides driving the host's autopilot by key
// events it runs the module's own vertical modes on top of the host's
// altitude hold:
//   IAS    - altitude hold flies to the selected altitude while the speed law
//            holds the airspeed target by nudging the vertical-speed target;
//   ALTSEL - altitude hold armed towards the selected altitude;
//   ALT    - altitude held.
// All mode logic of the module lives here, in element order within one
// update: the speed law, the target read-back, then the lamps (IAS capture,
// ALT reset and arming, ..., ALTSEL capture). The other autopilot gauges only
// work while this one is on the panel.
#include <cstdint>

#include "autopilot_state.h"
#include "host_entry.h"
#include "host_tokens.h"
#include "panel_services.h"
#include "panel_text.h"
#include "speed_law.h"

extern GaugeHeader autopilot_controls_gauge;

namespace {

// ---------------------------------------------------------------------------
// Key events

constexpr std::uint32_t KEY_ALTITUDE_HOLD = 0x10107;        // host altitude hold on/off
constexpr std::uint32_t KEY_ALTITUDE_TARGET_SET = 0x1024C;  // value: altitude-hold target, whole ft
constexpr std::uint32_t KEY_AIRSPEED_TARGET_SET = 0x101F5;  // value: airspeed target, whole kt
constexpr std::uint32_t KEY_AP_MASTER = 0x1002C;
constexpr std::uint32_t KEY_AP_FROM_COLD = 0x10215;  // ahead of the master when AP and YD are both off
constexpr std::uint32_t KEY_YAW_DAMPER = 0x10101;
constexpr std::uint32_t KEY_YD_FROM_AP = 0x100FF;  // ahead of the yaw damper when AP and YD are both on
constexpr std::uint32_t KEY_HDG_HOLD = 0x10106;
constexpr std::uint32_t KEY_NAV_HOLD = 0x100C1;
constexpr std::uint32_t KEY_APP_HOLD = 0x100BC;
constexpr std::uint32_t KEY_LOWER_LEFT = 0x10112;
constexpr std::uint32_t KEY_EVERY_UPDATE = 0x10162;  // sent by the speed-law element on every update

constexpr std::uint32_t CYCLE_BUTTON_EVENTS[] = {0x1011A, 0x1011B, 0x10116};
constexpr std::uint32_t GROUP_BUTTON_EVENTS[] = {0x10115, 0x10116, 0x10117, KEY_ALTITUDE_HOLD_OFF, 0x1011A, 0x1011B};

// Positions of the cycle button; its lamp shows the position as its picture.
constexpr std::int32_t CYCLE_FIRST = 1;
constexpr std::int32_t CYCLE_LAST = 3;

// ---------------------------------------------------------------------------
// Element callbacks, in element order

// Invisible: refreshes airspeed, vertical speed and the vertical-speed target
// on every update, and runs the speed law while IAS is engaged, paced by the
// host's tick count (source 2).
double PANEL_CALL speed_law_callback(StringElement* element) {
  AutopilotState& s = autopilot_state;
  const double airspeed_target_at_start = s.airspeed_target;

  s.vertical_speed = lookup_var(TOKEN_VERTICAL_SPEED);
  s.vs_target = lookup_var(TOKEN_VS_TARGET);
  s.airspeed = lookup_var(TOKEN_AIRSPEED);
  trigger_key_event(KEY_EVERY_UPDATE, 0);

  if (s.ias_mode != 0) {
    speed_law_update(element->source_vars[0].value, element->source_vars[1].value);
  }

  write_number(element, "%3d", to_int32(s.airspeed_target));
  return airspeed_target_at_start;
}

// Invisible: reads back the host's airspeed and altitude-hold targets and the
// aircraft's altitude. The selected altitude starts at the host's target of
// the first update and belongs to the module from then on.
double PANEL_CALL target_readback_callback(StringElement* element) {
  AutopilotState& s = autopilot_state;
  write_number(element, "%3d", to_int32(s.airspeed_target));
  s.airspeed_target = element->source_vars[0].value;
  s.altitude_target = element->source_vars[1].value;
  s.altitude = element->source_vars[2].value;
  if (s.selected_altitude_set == 0) {
    s.selected_altitude = element->source_vars[1].value;
    s.selected_altitude_set = 1;
  }
  return s.airspeed_target;
}

// Lit (1) when the host value is non-zero.
double lit_if_set(const IconElement* element) { return element->source_var.value != 0.0 ? 1.0 : 0.0; }

// IAS captures the altitude once the aircraft is within the band.
double PANEL_CALL ias_lamp_callback(IconElement*) {
  AutopilotState& s = autopilot_state;
  if (s.ias_mode == 1 && in_capture_band()) {
    s.ias_mode = 0;
    s.alt_mode = 1;
  }
  return s.ias_mode;
}

// Follows the host's altitude hold: when it is on and IAS is not flying, the
// hold is either about to reach its target (ALT) or on its way there
// (ALTSEL), whoever switched it on; when it is off, no vertical mode is left.
// Values other than 0 and 1 change nothing.
double PANEL_CALL alt_lamp_callback(IconElement* element) {
  AutopilotState& s = autopilot_state;
  s.alt_hold_state = to_int32(element->source_var.value);
  if (s.alt_hold_state == 1) {
    if (s.ias_mode == 0) {
      if (in_capture_band()) {
        s.alt_mode = 1;
      } else if (s.alt_mode == 0) {
        s.altsel_mode = 1;
      }
    }
  } else if (s.alt_hold_state == 0) {
    s.altsel_mode = 0;
    s.alt_mode = 0;
    s.ias_mode = 0;
  }
  return s.alt_mode;
}

double PANEL_CALL ap_lamp_callback(IconElement* element) {
  autopilot_state.ap_master_state = to_int32(element->source_var.value);
  return lit_if_set(element);
}

double PANEL_CALL app_lamp_callback(IconElement* element) { return lit_if_set(element); }

double PANEL_CALL lower_left_lamp_callback(IconElement* element) { return lit_if_set(element); }

// Picture 1, 2 or 3 by the button's position. Picture 0 is never selected,
// whatever token 0x318 reads.
double PANEL_CALL cycle_lamp_callback(IconElement*) { return autopilot_state.cycle_position; }

double PANEL_CALL hdg_lamp_callback(IconElement* element) { return lit_if_set(element); }

double PANEL_CALL nav_lamp_callback(IconElement* element) { return lit_if_set(element); }

// ALTSEL captures the altitude once the aircraft is within the band. The ALT
// lamp, earlier in the same update, has already set alt_mode then.
double PANEL_CALL altsel_lamp_callback(IconElement*) {
  AutopilotState& s = autopilot_state;
  if (s.altsel_mode == 1 && in_capture_band()) {
    s.altsel_mode = 0;
    s.alt_mode = 1;
  }
  return s.altsel_mode;
}

double PANEL_CALL yd_lamp_callback(IconElement* element) {
  autopilot_state.yaw_damper_state = to_int32(element->source_var.value);
  return lit_if_set(element);
}

double PANEL_CALL unlit_lamp_callback(IconElement*) { return 0.0; }

// ---------------------------------------------------------------------------
// Buttons. The three vertical buttons (ALT, IAS, ALTSEL) are mutually
// exclusive; each switches the host's altitude hold only when the press takes
// the module from no vertical mode to one or back, and otherwise just
// retargets the hold.

// One press of a vertical button: the host's altitude hold is switched when no
// other vertical mode is engaged; then the button's mode is engaged (the other
// two dropped, the hold retargeted) or released.
void press_vertical_button(std::int32_t AutopilotState::*mode, double hold_target) {
  AutopilotState& s = autopilot_state;
  std::int32_t AutopilotState::*const vertical_modes[] = {&AutopilotState::ias_mode, &AutopilotState::altsel_mode,
                                                          &AutopilotState::alt_mode};
  bool others_off = true;
  for (auto other : vertical_modes) {
    if (other != mode && s.*other != 0) others_off = false;
  }
  if (others_off) trigger_key_event(KEY_ALTITUDE_HOLD, 0);
  if (s.*mode == 0) {
    for (auto other : vertical_modes) s.*other = 0;
    s.*mode = 1;
    trigger_key_event(KEY_ALTITUDE_TARGET_SET, to_int32(hold_target));
  } else {
    s.*mode = 0;
  }
}

// ALT holds the present altitude.
std::int32_t PANEL_CALL alt_button(PixPoint*, std::uint32_t) {
  press_vertical_button(&AutopilotState::alt_mode, autopilot_state.altitude);
  return 0;
}

// IAS holds the present airspeed (sent on every press) and flies to the
// selected altitude.
std::int32_t PANEL_CALL ias_button(PixPoint*, std::uint32_t) {
  trigger_key_event(KEY_AIRSPEED_TARGET_SET, to_int32(autopilot_state.airspeed));
  press_vertical_button(&AutopilotState::ias_mode, autopilot_state.selected_altitude);
  return 0;
}

// ALTSEL arms the capture of the selected altitude.
std::int32_t PANEL_CALL altsel_button(PixPoint*, std::uint32_t) {
  press_vertical_button(&AutopilotState::altsel_mode, autopilot_state.selected_altitude);
  return 0;
}

std::int32_t PANEL_CALL ap_button(PixPoint*, std::uint32_t) {
  const AutopilotState& s = autopilot_state;
  if (s.ap_master_state == 0 && s.yaw_damper_state == 0) trigger_key_event(KEY_AP_FROM_COLD, 0);
  trigger_key_event(KEY_AP_MASTER, 0);
  return 0;
}

std::int32_t PANEL_CALL yd_button(PixPoint*, std::uint32_t) {
  const AutopilotState& s = autopilot_state;
  if (s.ap_master_state == 1 && s.yaw_damper_state == 1) trigger_key_event(KEY_YD_FROM_AP, 0);
  trigger_key_event(KEY_YAW_DAMPER, 0);
  return 0;
}

std::int32_t PANEL_CALL hdg_button(PixPoint*, std::uint32_t) {
  trigger_key_event(KEY_HDG_HOLD, 0);
  return 0;
}

std::int32_t PANEL_CALL nav_button(PixPoint*, std::uint32_t) {
  trigger_key_event(KEY_NAV_HOLD, 0);
  return 0;
}

std::int32_t PANEL_CALL app_button(PixPoint*, std::uint32_t) {
  trigger_key_event(KEY_APP_HOLD, 0);
  return 0;
}

std::int32_t PANEL_CALL lower_left_button(PixPoint*, std::uint32_t) {
  trigger_key_event(KEY_LOWER_LEFT, 0);
  return 0;
}

std::int32_t PANEL_CALL cycle_button(PixPoint*, std::uint32_t) {
  AutopilotState& s = autopilot_state;
  s.cycle_position += 1;
  if (s.cycle_position > CYCLE_LAST) s.cycle_position = CYCLE_FIRST;
  for (std::uint32_t event : CYCLE_BUTTON_EVENTS) trigger_key_event(event, 0);
  return 0;
}

std::int32_t PANEL_CALL group_button(PixPoint*, std::uint32_t) {
  for (std::uint32_t event : GROUP_BUTTON_EVENTS) trigger_key_event(event, 0);
  return 0;
}

// ---------------------------------------------------------------------------
// Elements

FailureRecord controls_failures[] = {
    {.key = 0x15, .action = 3, .reserved = 0},
    {.key = 0, .action = 0, .reserved = 0},
};

StringElement speed_law_element = {
    .header = {.kind = STRING,
               .bitmap_id = NO_BITMAP,
               .position = {.x = 55, .y = 9},
               .gauge = &autopilot_controls_gauge,
               .failures = controls_failures,
               .image_flags = 0x6},
    .source_vars = {{.token = TOKEN_AIRSPEED}, {.token = TOKEN_TICK_COUNT}, {.token = TOKEN_UNUSED}},
    .box = {.x = 0, .y = 0},
    .foreground = 0xFAFAFA,
    .background = 0x0A0A0A,
    .highlight = 0x5C5C5C,
    .font_name = "Quartz",
    .font_weight = 400,
    .char_set = 1,
    .draw_text_flags = 0x25,
    .max_chars = 3,
    .update_callback = host_entry<speed_law_callback>,
};

StringElement target_readback_element = {
    .header = {.kind = STRING,
               .bitmap_id = NO_BITMAP,
               .position = {.x = 130, .y = 9},
               .gauge = &autopilot_controls_gauge,
               .failures = controls_failures,
               .image_flags = 0x6},
    .source_vars = {{.token = TOKEN_AIRSPEED_TARGET}, {.token = TOKEN_ALTITUDE_TARGET}, {.token = TOKEN_ALTITUDE}},
    .box = {.x = 0, .y = 0},
    .foreground = 0xFAFAFA,
    .background = 0x0A0A0A,
    .highlight = 0x5C5C5C,
    .font_name = "Quartz",
    .font_weight = 400,
    .char_set = 1,
    .draw_text_flags = 0x25,
    .max_chars = 3,
    .update_callback = host_entry<target_readback_callback>,
};

IconElement ias_lamp = {
    .header = {.kind = ICON,
               .bitmap_id = 0x1010,
               .position = {.x = 161, .y = 14},
               .gauge = &autopilot_controls_gauge,
               .failures = controls_failures,
               .image_flags = 0x7},
    .source_var = {.token = TOKEN_MODE_LAMP_SOURCE},
    .icon_mode = 3,
    .image_count = 2,
    .update_callback = host_entry<ias_lamp_callback>,
};

IconElement alt_lamp = {
    .header = {.kind = ICON,
               .bitmap_id = 0x1310,
               .position = {.x = 161, .y = 94},
               .gauge = &autopilot_controls_gauge,
               .failures = controls_failures,
               .image_flags = 0x7},
    .source_var = {.token = TOKEN_ALT_HOLD},
    .icon_mode = 3,
    .image_count = 2,
    .update_callback = host_entry<alt_lamp_callback>,
};

IconElement ap_lamp = {
    .header = {.kind = ICON,
               .bitmap_id = 0x1110,
               .position = {.x = 266, .y = 14},
               .gauge = &autopilot_controls_gauge,
               .failures = controls_failures,
               .image_flags = 0x7},
    .source_var = {.token = TOKEN_AP_MASTER},
    .icon_mode = 3,
    .image_count = 2,
    .update_callback = host_entry<ap_lamp_callback>,
};

IconElement app_lamp = {
    .header = {.kind = ICON,
               .bitmap_id = 0x1510,
               .position = {.x = 39, .y = 94},
               .gauge = &autopilot_controls_gauge,
               .failures = controls_failures,
               .image_flags = 0x7},
    .source_var = {.token = TOKEN_APP_HOLD},
    .icon_mode = 3,
    .image_count = 2,
    .update_callback = host_entry<app_lamp_callback>,
};

IconElement lower_left_lamp = {
    .header = {.kind = ICON,
               .bitmap_id = 0x1610,
               .position = {.x = 39, .y = 134},
               .gauge = &autopilot_controls_gauge,
               .failures = controls_failures,
               .image_flags = 0x7},
    .source_var = {.token = TOKEN_LOWER_LEFT},
    .icon_mode = 3,
    .image_count = 2,
    .update_callback = host_entry<lower_left_lamp_callback>,
};

IconElement cycle_lamp = {
    .header = {.kind = ICON,
               .bitmap_id = 0x1910,
               .position = {.x = 266, .y = 134},
               .gauge = &autopilot_controls_gauge,
               .failures = controls_failures,
               .image_flags = 0x7},
    .source_var = {.token = TOKEN_CYCLE_LAMP},
    .icon_mode = 3,
    .image_count = 4,
    .update_callback = host_entry<cycle_lamp_callback>,
};

IconElement hdg_lamp = {
    .header = {.kind = ICON,
               .bitmap_id = 0x1210,
               .position = {.x = 39, .y = 15},
               .gauge = &autopilot_controls_gauge,
               .failures = controls_failures,
               .image_flags = 0x7},
    .source_var = {.token = TOKEN_HDG_HOLD},
    .icon_mode = 3,
    .image_count = 2,
    .update_callback = host_entry<hdg_lamp_callback>,
};

IconElement nav_lamp = {
    .header = {.kind = ICON,
               .bitmap_id = 0x1410,
               .position = {.x = 39, .y = 55},
               .gauge = &autopilot_controls_gauge,
               .failures = controls_failures,
               .image_flags = 0x7},
    .source_var = {.token = TOKEN_NAV_HOLD},
    .icon_mode = 3,
    .image_count = 2,
    .update_callback = host_entry<nav_lamp_callback>,
};

IconElement altsel_lamp = {
    .header = {.kind = ICON,
               .bitmap_id = 0x1710,
               .position = {.x = 161, .y = 55},
               .gauge = &autopilot_controls_gauge,
               .failures = controls_failures,
               .image_flags = 0x7},
    .source_var = {.token = TOKEN_MODE_LAMP_SOURCE},
    .icon_mode = 3,
    .image_count = 2,
    .update_callback = host_entry<altsel_lamp_callback>,
};

IconElement yd_lamp = {
    .header = {.kind = ICON,
               .bitmap_id = 0x1810,
               .position = {.x = 266, .y = 55},
               .gauge = &autopilot_controls_gauge,
               .failures = controls_failures,
               .image_flags = 0x7},
    .source_var = {.token = TOKEN_YAW_DAMPER},
    .icon_mode = 3,
    .image_count = 2,
    .update_callback = host_entry<yd_lamp_callback>,
};

IconElement group_lamp = {
    .header = {.kind = ICON,
               .bitmap_id = 0x1840,
               .position = {.x = 99, .y = 52},
               .gauge = &autopilot_controls_gauge,
               .failures = controls_failures,
               .image_flags = 0x7},
    .source_var = {.token = TOKEN_YAW_DAMPER},
    .icon_mode = 3,
    .image_count = 2,
    .update_callback = host_entry<unlit_lamp_callback>,
};

IconElement spare_lamp = {
    .header = {.kind = ICON,
               .bitmap_id = 0x1870,
               .position = {.x = 99, .y = 14},
               .gauge = &autopilot_controls_gauge,
               .failures = controls_failures,
               .image_flags = 0x7},
    .source_var = {.token = TOKEN_YAW_DAMPER},
    .icon_mode = 3,
    .image_count = 2,
    .update_callback = host_entry<unlit_lamp_callback>,
};

Element* controls_children[] = {
    &speed_law_element.header,
    &target_readback_element.header,
    &ias_lamp.header,
    &alt_lamp.header,
    &ap_lamp.header,
    &app_lamp.header,
    &lower_left_lamp.header,
    &cycle_lamp.header,
    &hdg_lamp.header,
    &nav_lamp.header,
    &altsel_lamp.header,
    &yd_lamp.header,
    &group_lamp.header,
    &spare_lamp.header,
    nullptr,
};

StaticImageElement controls_background = {
    .header = {.kind = STATIC_IMAGE,
               .bitmap_id = 0x2800,
               .gauge = &autopilot_controls_gauge,
               .next_elements = controls_children,
               .image_flags = 0x1},
};

Element* controls_roots[] = {&controls_background.header, nullptr};

// ---------------------------------------------------------------------------
// Mouse areas: one parent per button holding the button's click area.

MouseArea controls_mouse_areas[] = {
    {.kind = AREA_PARENT, .cursor = -1, .help_id = 0},
    // alt_button
    {.kind = AREA_PARENT, .box = {161, 94, 45, 28}, .cursor = -1, .help_id = 0xAD8C},
    {.kind = AREA_CHILD,
     .box = {0, 0, 45, 28},
     .cursor = 5,
     .trigger_flags = TRIGGER_CLICK,
     .handler = host_entry<alt_button>},
    {.kind = AREA_END_PARENT},
    // ias_button
    {.kind = AREA_PARENT, .box = {161, 15, 45, 28}, .cursor = -1, .help_id = 0xAD81},
    {.kind = AREA_CHILD,
     .box = {0, 0, 45, 28},
     .cursor = 5,
     .trigger_flags = TRIGGER_CLICK,
     .handler = host_entry<ias_button>},
    {.kind = AREA_END_PARENT},
    // ap_button
    {.kind = AREA_PARENT, .box = {279, 15, 45, 28}, .cursor = -1, .help_id = 0xAD80},
    {.kind = AREA_CHILD,
     .box = {0, 0, 45, 28},
     .cursor = 5,
     .trigger_flags = TRIGGER_CLICK,
     .handler = host_entry<ap_button>},
    {.kind = AREA_END_PARENT},
    // app_button
    {.kind = AREA_PARENT, .box = {39, 94, 50, 28}, .cursor = -1, .help_id = 0xAD83},
    {.kind = AREA_CHILD,
     .box = {0, 0, 50, 28},
     .cursor = 5,
     .trigger_flags = TRIGGER_CLICK,
     .handler = host_entry<app_button>},
    {.kind = AREA_END_PARENT},
    // lower_left_button
    {.kind = AREA_PARENT, .box = {39, 134, 50, 28}, .cursor = -1, .help_id = 0xAD82},
    {.kind = AREA_CHILD,
     .box = {0, 0, 50, 28},
     .cursor = 5,
     .trigger_flags = TRIGGER_CLICK,
     .handler = host_entry<lower_left_button>},
    {.kind = AREA_END_PARENT},
    // cycle_button
    {.kind = AREA_PARENT, .box = {279, 134, 50, 28}, .cursor = -1, .help_id = 0xAD80},
    {.kind = AREA_CHILD,
     .box = {0, 0, 50, 28},
     .cursor = 5,
     .trigger_flags = TRIGGER_CLICK,
     .handler = host_entry<cycle_button>},
    {.kind = AREA_END_PARENT},
    // hdg_button
    {.kind = AREA_PARENT, .box = {39, 15, 50, 28}, .cursor = -1, .help_id = 0xAD87},
    {.kind = AREA_CHILD,
     .box = {0, 0, 50, 28},
     .cursor = 5,
     .trigger_flags = TRIGGER_CLICK,
     .handler = host_entry<hdg_button>},
    {.kind = AREA_END_PARENT},
    // nav_button
    {.kind = AREA_PARENT, .box = {39, 55, 50, 28}, .cursor = -1, .help_id = 0xAD85},
    {.kind = AREA_CHILD,
     .box = {0, 0, 50, 28},
     .cursor = 5,
     .trigger_flags = TRIGGER_CLICK,
     .handler = host_entry<nav_button>},
    {.kind = AREA_END_PARENT},
    // altsel_button
    {.kind = AREA_PARENT, .box = {161, 55, 50, 28}, .cursor = -1, .help_id = 0xAD8A},
    {.kind = AREA_CHILD,
     .box = {0, 0, 50, 28},
     .cursor = 5,
     .trigger_flags = TRIGGER_CLICK,
     .handler = host_entry<altsel_button>},
    {.kind = AREA_END_PARENT},
    // yd_button
    {.kind = AREA_PARENT, .box = {279, 55, 50, 28}, .cursor = -1, .help_id = 0xAD84},
    {.kind = AREA_CHILD,
     .box = {0, 0, 50, 28},
     .cursor = 5,
     .trigger_flags = TRIGGER_CLICK,
     .handler = host_entry<yd_button>},
    {.kind = AREA_END_PARENT},
    // group_button
    {.kind = AREA_PARENT, .box = {99, 52, 50, 28}, .cursor = -1, .help_id = 0xAD80},
    {.kind = AREA_CHILD,
     .box = {0, 0, 50, 28},
     .cursor = 5,
     .trigger_flags = TRIGGER_CLICK,
     .handler = host_entry<group_button>},
    {.kind = AREA_END_PARENT},
    // gauge-wide parent
    {.kind = AREA_END_PARENT},
    {.kind = AREA_END_LIST},
};

}  // namespace

GaugeHeader autopilot_controls_gauge = {
    .version = 800,
    .name = "Autopilot controls",
    .elements = controls_roots,
    .size_mm = 100,
    .mouse_areas = controls_mouse_areas,
};
