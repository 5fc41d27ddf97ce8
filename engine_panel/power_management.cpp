// The power-management panel (PWR MGT): a four-position mode selector (TO,
// MCT, CLB, CRZ), a three-digit window with the target torque in percent, and
// one PEC push button per engine that engages that engine's torque hold.
//
// The readout's callback does all the work: it computes the target torque
// from the mode, altitude, air temperature and mean propeller speed, publishes
// it as target_torque for the torque dials' markers, and, when the host tick
// counter has passed hold_next_tick, steps the torque hold of every engaged
// engine by sending a new throttle setting. A second, invisible string
// element (0 x 0) brings the air temperature and altitude into the module;
// it sits after the readout, so the readout works with the values it stored
// on the previous update.
#include <cstdint>

#include "engine_panel_state.h"
#include "gauge_routines.h"
#include "host_entry.h"
#include "panel_services.h"
#include "panel_text.h"

extern GaugeHeader power_management_gauge;

namespace {

// ---------------------------------------------------------------------------
// Gauge state, kept for as long as the module is loaded.

double pwr_mgt_mode = 0.0;       // 0 TO, 1 MCT, 2 CLB, 3 CRZ
std::int32_t torque_hold_1 = 0;  // PEC1 hold engaged (1) or not (0)
std::int32_t torque_hold_2 = 0;
double hold_throttle_1 = 0.0;  // throttle setting last commanded by the hold, 0..16380
double hold_throttle_2 = 0.0;
double hold_prev_torque_1 = 0.0;  // engine torque sampled at the previous correction step
double hold_prev_torque_2 = 0.0;
double hold_next_tick = -1.0;     // the tick counter must exceed this for the next step
double pm_air_temperature = 0.0;  // as last delivered by the input feeder
double pm_altitude_ft = 0.0;

// Host variables.
constexpr std::uint32_t TOKEN_ENGINE_1_TORQUE = 0x275;  // fraction, 1.0 = 100 %
constexpr std::uint32_t TOKEN_ENGINE_2_TORQUE = 0x288;
constexpr std::uint32_t TOKEN_TICK_COUNTER = 0x1;
constexpr std::uint32_t TOKEN_AIR_TEMPERATURE = 0x155;
constexpr std::uint32_t TOKEN_ALTITUDE_M = 0x49;

// Commands.
constexpr std::uint32_t KEY_ENGINE_1_THROTTLE_SET = 0x1011C;
constexpr std::uint32_t KEY_ENGINE_2_THROTTLE_SET = 0x1011D;

constexpr double METRES_PER_FOOT = 0.305;
constexpr double HOLD_THROTTLE_MAX = 16380.0;  // the power levers' own full-forward value
constexpr double HOLD_GAIN = 800.0;            // throttle units per unit of torque error
constexpr double HOLD_DAMPING = 1600.0;        // throttle units per unit of torque rise since the last step
constexpr double HOLD_STEP_TICKS = 6.0;
constexpr double HOLD_TICK_WRAP = 65532.0;  // near the top of the host's 16-bit tick counter

// ---------------------------------------------------------------------------
// Torque hold

// One correction step of an engaged hold: integrate the torque error, take
// back the torque rise since the previous step, keep the command within the
// throttle's range and send it.
void hold_step(double& hold_throttle, double prev_torque, double torque, std::uint32_t key_event) {
  hold_throttle =
      ((engine_panel_state.target_torque - torque) * HOLD_GAIN + hold_throttle) + (prev_torque - torque) * HOLD_DAMPING;
  if (hold_throttle < 0.0) {
    hold_throttle = 0.0;
  }
  if (hold_throttle > HOLD_THROTTLE_MAX) {
    hold_throttle = HOLD_THROTTLE_MAX;
  }
  trigger_key_event(key_event, to_int32(hold_throttle));
}

// Steps the holds once the tick counter has passed hold_next_tick, then sets
// the next step 6 ticks ahead and samples both torques (whether or not a hold
// is engaged).
void run_torque_hold(double torque_1, double tick, double torque_2) {
  if (!(tick > hold_next_tick)) {
    return;
  }
  if (torque_hold_1 == 1) {
    hold_step(hold_throttle_1, hold_prev_torque_1, torque_1, KEY_ENGINE_1_THROTTLE_SET);
  }
  if (torque_hold_2 == 1) {
    hold_step(hold_throttle_2, hold_prev_torque_2, torque_2, KEY_ENGINE_2_THROTTLE_SET);
  }
  hold_next_tick = tick + HOLD_STEP_TICKS;
  if (hold_next_tick > HOLD_TICK_WRAP) {
    hold_next_tick = HOLD_STEP_TICKS - (HOLD_TICK_WRAP - hold_next_tick);
  }
  hold_prev_torque_1 = torque_1;
  hold_prev_torque_2 = torque_2;
}

// ---------------------------------------------------------------------------
// Element callbacks

// Target torque in percent for the selected mode. The mean propeller speed
// enters as a percentage of 1200 rpm; a slower propeller raises K.
double target_torque_percent() {
  const double altitude_ft = pm_altitude_ft;
  const double temperature = pm_air_temperature;
  const double mean_prop_percent = ((engine_panel_state.prop_rpm_1 + engine_panel_state.prop_rpm_2) / 12.0) / 2.0;
  const double k = (114.0 - 0.0023 * altitude_ft - 0.58 * temperature) * (2.0 - mean_prop_percent / 78.15);

  double base = 0.0;
  double limit = 90.0;
  if (pwr_mgt_mode == 1.0) {  // MCT
    base = k;
  } else if (pwr_mgt_mode == 2.0) {  // CLB
    base = 0.95 * k;
  } else if (pwr_mgt_mode == 3.0) {  // CRZ
    base = 0.85 * k;
  } else {  // TO (the selector holds only 0 to 3)
    base = 114.0 - 0.00337 * altitude_ft - 0.72 * temperature;
    if (k > base) {
      base = k;
    }
    limit = 91.78 - 0.00022 * altitude_ft;
    if (k > limit) {
      limit = k;
    }
    if (limit > 100.0) {
      limit = 100.0;
    }
  }
  return limit < base ? limit : base;
}

// Target readout: slot 1 engine-1 torque, slot 2 tick counter, slot 3
// engine-2 torque.
double PANEL_CALL target_torque_readout(StringElement* element) {
  engine_panel_state.target_torque = target_torque_percent() / 100.0;
  run_torque_hold(element->source_vars[0].value, element->source_vars[1].value, element->source_vars[2].value);
  const double shown = engine_panel_state.target_torque * 100.0;
  write_number(element, "%03d", to_int32(shown));
  return shown;
}

// Input feeder: slot 1 engine-2 torque, slot 2 air temperature, slot 3
// altitude in metres. Its text is never seen (the element is 0 x 0).
double PANEL_CALL pm_input_feeder(StringElement* element) {
  pm_air_temperature = element->source_vars[1].value;
  pm_altitude_ft = element->source_vars[2].value / METRES_PER_FOOT;
  const double torque_percent = element->source_vars[0].value * 100.0;
  write_number(element, "%03d", to_int32(torque_percent));
  return torque_percent;
}

// Image 0 grey OFF legend, image 1 green ON legend.
double PANEL_CALL hold_1_light(IconElement*) { return torque_hold_1 == 1 ? 1.0 : 0.0; }

double PANEL_CALL hold_2_light(IconElement*) { return torque_hold_2 == 1 ? 1.0 : 0.0; }

// Knob images point at TO, MCT, CLB, CRZ in turn.
double PANEL_CALL pwr_mgt_knob(IconElement*) { return pwr_mgt_mode; }

// ---------------------------------------------------------------------------
// Mouse handlers

std::int32_t PANEL_CALL hold_1_click(PixPoint*, std::uint32_t) {
  torque_hold_1 = torque_hold_1 == 0 ? 1 : 0;
  return 0;
}

std::int32_t PANEL_CALL hold_2_click(PixPoint*, std::uint32_t) {
  torque_hold_2 = torque_hold_2 == 0 ? 1 : 0;
  return 0;
}

std::int32_t PANEL_CALL pwr_mgt_up(PixPoint*, std::uint32_t) {
  pwr_mgt_mode += 1.0;
  if (pwr_mgt_mode > 3.0) {
    pwr_mgt_mode = 3.0;
  }
  return 0;
}

std::int32_t PANEL_CALL pwr_mgt_down(PixPoint*, std::uint32_t) {
  pwr_mgt_mode -= 1.0;
  if (pwr_mgt_mode < 0.0) {
    pwr_mgt_mode = 0.0;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Declarations

FailureRecord failures_action_3[] = {{.key = 0x14, .action = 3}, {.key = 0}};
FailureRecord failures_action_0[] = {{.key = 0x14, .action = 0}, {.key = 0}};

constexpr std::uint32_t READOUT_FOREGROUND = 0x0D71F5;
constexpr std::uint32_t READOUT_BACKGROUND = 0x0A0A0A;
constexpr std::uint32_t READOUT_HIGHLIGHT = 0x5C5C5C;

StringElement target_readout = {
    .header = {.kind = STRING,
               .bitmap_id = NO_BITMAP,
               .position = {.x = 37, .y = 157},
               .gauge = &power_management_gauge,
               .failures = failures_action_3,
               .image_flags = 0x6},
    .source_vars = {{.token = TOKEN_ENGINE_1_TORQUE}, {.token = TOKEN_TICK_COUNTER}, {.token = TOKEN_ENGINE_2_TORQUE}},
    .box = {.x = 80, .y = 30},
    .foreground = READOUT_FOREGROUND,
    .background = READOUT_BACKGROUND,
    .highlight = READOUT_HIGHLIGHT,
    .font_name = "Quartz",
    .font_weight = 400,
    .char_set = 1,
    .draw_text_flags = 0x25,
    .max_chars = 3,
    .update_callback = host_entry<target_torque_readout>,
};

StringElement input_feeder = {
    .header = {.kind = STRING,
               .bitmap_id = NO_BITMAP,
               .position = {.x = 83, .y = 157},
               .gauge = &power_management_gauge,
               .failures = failures_action_3,
               .image_flags = 0x6},
    .source_vars = {{.token = TOKEN_ENGINE_2_TORQUE}, {.token = TOKEN_AIR_TEMPERATURE}, {.token = TOKEN_ALTITUDE_M}},
    .box = {.x = 0, .y = 0},
    .foreground = READOUT_FOREGROUND,
    .background = READOUT_BACKGROUND,
    .highlight = READOUT_HIGHLIGHT,
    .font_name = "Quartz",
    .font_weight = 400,
    .char_set = 1,
    .draw_text_flags = 0x25,
    .max_chars = 3,
    .update_callback = host_entry<pm_input_feeder>,
};

IconElement hold_1_light_icon = {
    .header = {.kind = ICON,
               .bitmap_id = 0x2100,
               .position = {.x = 14, .y = 207},
               .gauge = &power_management_gauge,
               .failures = failures_action_3,
               .image_flags = 0x7},
    .icon_mode = 3,
    .icon_scale = 0.0,
    .icon_offset = 0,
    .image_count = 2,
    .update_callback = host_entry<hold_1_light>,
};

IconElement hold_2_light_icon = {
    .header = {.kind = ICON,
               .bitmap_id = 0x2100,
               .position = {.x = 91, .y = 207},
               .gauge = &power_management_gauge,
               .failures = failures_action_3,
               .image_flags = 0x7},
    .icon_mode = 3,
    .icon_scale = 0.0,
    .icon_offset = 0,
    .image_count = 2,
    .update_callback = host_entry<hold_2_light>,
};

IconElement mode_knob = {
    .header = {.kind = ICON,
               .bitmap_id = 0x2000,
               .position = {.x = 19, .y = 30},
               .gauge = &power_management_gauge,
               .failures = failures_action_0,
               .image_flags = 0x3},
    .icon_mode = 3,
    .icon_scale = 0.0,
    .icon_offset = 0,
    .image_count = 4,
    .update_callback = host_entry<pwr_mgt_knob>,
};

Element* background_next[] = {&target_readout.header,    &input_feeder.header, &hold_1_light_icon.header,
                              &hold_2_light_icon.header, &mode_knob.header,    nullptr};

StaticImageElement background = {
    .header = {.kind = STATIC_IMAGE,
               .bitmap_id = 0x1000,
               .position = {.x = 0, .y = 0},
               .gauge = &power_management_gauge,
               .next_elements = background_next,
               .image_flags = 0x1},
};

Element* roots[] = {&background.header, nullptr};

MouseArea mouse_areas[] = {
    {.kind = AREA_PARENT, .box = {0, 0, 0, 0}, .cursor = -1, .help_id = 0xAD91},
    {.kind = AREA_CHILD,
     .box = {14, 207, 50, 50},
     .cursor = 5,
     .trigger_flags = TRIGGER_CLICK,
     .handler = host_entry<hold_1_click>},
    {.kind = AREA_CHILD,
     .box = {91, 207, 50, 50},
     .cursor = 5,
     .trigger_flags = TRIGGER_CLICK,
     .handler = host_entry<hold_2_click>},
    {.kind = AREA_CHILD,
     .box = {75, 36, 50, 80},
     .cursor = 4,
     .trigger_flags = TRIGGER_CLICK,
     .handler = host_entry<pwr_mgt_up>},
    {.kind = AREA_CHILD,
     .box = {25, 36, 50, 80},
     .cursor = 3,
     .trigger_flags = TRIGGER_CLICK,
     .handler = host_entry<pwr_mgt_down>},
    {.kind = AREA_END_PARENT},
    {.kind = AREA_END_LIST},
};

}  // namespace

GaugeHeader power_management_gauge = {
    .version = 700,
    .name = "power.management",
    .elements = roots,
    .query = host_entry<gauge_routines::query>,
    .install = host_entry<gauge_routines::install>,
    .initialize = host_entry<gauge_routines::initialize>,
    .update = host_entry<gauge_routines::update>,
    .generate = host_entry<gauge_routines::generate>,
    .draw = host_entry<gauge_routines::draw>,
    .kill = host_entry<gauge_routines::kill>,
    .reserved = nullptr,
    .size_mm = 100,
    .mouse_areas = mouse_areas,
    .gauge_callback = nullptr,
};
