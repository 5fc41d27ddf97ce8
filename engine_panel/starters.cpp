// The engine start panel (ENG START) with the propeller-brake controls of
// engine 2 (PROP BRAKE): a six-position start selector, a START push button
// per engine with ON and FAIL legends, the brake switch, and the PROP BRK,
// READY and UNLOCK lights.
//
// Each START button's callback runs that engine's start sequence on every
// update. The brake switch only raises the brake flags in engine_panel_state;
// the run-down and run-up of the indicated engine-2 propeller speed that
// follow are the proprpm2 needle's work.
#include <cstdint>

#include "engine_panel_state.h"
#include "gauge_routines.h"
#include "host_entry.h"
#include "panel_services.h"
#include "panel_text.h"

extern GaugeHeader starters_gauge;

namespace {

// ---------------------------------------------------------------------------
// Gauge state, kept for as long as the module is loaded.

// Selector positions: 0 START A+B, 1 START B, 2 START A, 3 CRANK,
// 4 OFF & START ABORT, 5 CONT RELIGHT.
double start_selector = 4.0;
double start_pressed_1 = 0.0;  // 1.0 while a start of engine 1 is pending
double start_pressed_2 = 0.0;
double start_fail_1 = 0.0;  // 1.0 while the FAIL legend of START 1 is lit
double start_fail_2 = 0.0;
double first_start_1 = 1.0;  // 1.0 until engine 1 has first passed the start threshold
double first_start_2 = 1.0;

// Host variables.
constexpr std::uint32_t TOKEN_STARTER_1 = 0x233;  // > 0 while the starter runs
constexpr std::uint32_t TOKEN_STARTER_2 = 0x23D;
constexpr std::uint32_t TOKEN_START_VALUE_1 = 0x237;  // start complete above START_THRESHOLD
constexpr std::uint32_t TOKEN_START_VALUE_2 = 0x241;
constexpr std::uint32_t TOKEN_PROP_BRAKE_SWITCH = 0x283;

// Commands.
constexpr std::uint32_t KEY_START_1 = 0x1018C;
constexpr std::uint32_t KEY_START_2 = 0x10192;
constexpr std::uint32_t KEY_PROP_LEVER_1 = 0x10183;
constexpr std::uint32_t KEY_PROP_LEVER_2 = 0x10184;
constexpr std::uint32_t KEY_ENGINE_2_THROTTLE_SET = 0x1011D;

constexpr double START_THRESHOLD = 700.0;
constexpr double PROP_TURNING_RPM = 50.0;
constexpr std::int32_t PROP_LEVER_PULSE = 16000;

// Selector positions the sequence tests against.
constexpr double SELECTOR_START_A_B = 0.0;
constexpr double SELECTOR_START_A = 2.0;
constexpr double SELECTOR_OFF = 4.0;
constexpr double SELECTOR_RELIGHT = 5.0;

// Icon images.
constexpr double BUTTON_DARK = 0.0;
constexpr double BUTTON_ON = 1.0;
constexpr double BUTTON_FAIL = 2.0;
constexpr double LIGHT_LIT = 0.0;
constexpr double LIGHT_OUT = 1.0;  // image 1 carries no legend

// ---------------------------------------------------------------------------
// Start sequence

struct StartEngine {
  std::uint32_t start_value_token;
  std::uint32_t start_key;
  std::uint32_t prop_lever_key;
  double& pressed;
  double& fail;
  double& first_start;
  const double& cond_lever_pos;
  const double& prop_rpm;
};

// One update of an engine's START button. starter is the button's slot
// value; returns the button image.
double start_sequence(const StartEngine& engine, double starter) {
  const double start_value = lookup_var(engine.start_value_token);

  // START A+B, START B, START A and CRANK command the start while it is pending.
  if (engine.pressed == 1.0 && start_value < START_THRESHOLD && start_selector < SELECTOR_OFF) {
    trigger_key_event(engine.start_key, 0);
  }
  // CRANK and beyond cancel a pending start and put FAIL out; at CRANK that
  // leaves exactly one command per press.
  if (start_selector > SELECTOR_START_A) {
    engine.pressed = 0.0;
    engine.fail = 0.0;
  }
  // On an engine's first start, START A or START B alone give one command, then FAIL.
  if (engine.first_start == 1.0 && start_selector > SELECTOR_START_A_B && engine.pressed == 1.0) {
    engine.pressed = 0.0;
    engine.fail = 1.0;
  }
  // Start complete. A propeller lever left in the feather detent gets a
  // forward-and-back pulse while the propeller turns.
  if (start_value > START_THRESHOLD) {
    engine.pressed = 0.0;
    engine.first_start = 0.0;
    if (engine.cond_lever_pos == 0.0 && engine.prop_rpm > PROP_TURNING_RPM) {
      trigger_key_event(engine.prop_lever_key, PROP_LEVER_PULSE);
      trigger_key_event(engine.prop_lever_key, 0);
    }
  }

  if (engine.fail != 0.0) {
    return BUTTON_FAIL;
  }
  return starter > 0.0 ? BUTTON_ON : BUTTON_DARK;
}

// ---------------------------------------------------------------------------
// Element callbacks

// Knob images 0x2600 to 0x2605 follow the selector positions.
double PANEL_CALL start_knob(IconElement*) { return start_selector; }

double PANEL_CALL start_button_1(IconElement* element) {
  const StartEngine engine = {
      .start_value_token = TOKEN_START_VALUE_1,
      .start_key = KEY_START_1,
      .prop_lever_key = KEY_PROP_LEVER_1,
      .pressed = start_pressed_1,
      .fail = start_fail_1,
      .first_start = first_start_1,
      .cond_lever_pos = engine_panel_state.cond_lever_1_pos,
      .prop_rpm = engine_panel_state.prop_rpm_1,
  };
  return start_sequence(engine, element->source_var.value);
}

double PANEL_CALL start_button_2(IconElement* element) {
  const StartEngine engine = {
      .start_value_token = TOKEN_START_VALUE_2,
      .start_key = KEY_START_2,
      .prop_lever_key = KEY_PROP_LEVER_2,
      .pressed = start_pressed_2,
      .fail = start_fail_2,
      .first_start = first_start_2,
      .cond_lever_pos = engine_panel_state.cond_lever_2_pos,
      .prop_rpm = engine_panel_state.prop_rpm_2,
  };
  return start_sequence(engine, element->source_var.value);
}

// Image 0 lever down (OFF), image 1 lever up (ON).
double PANEL_CALL prop_brake_switch(IconElement*) { return engine_panel_state.prop_brake_on == 0.0 ? 0.0 : 1.0; }

// Lit once the brake holds the stopped propeller; while lit it holds the
// engine-2 throttle setting at 0 against any other command.
double PANEL_CALL prop_brk_light(IconElement*) {
  if (engine_panel_state.prop_brake_on == 1.0 && engine_panel_state.prop_rpm_2_shown == 0.0) {
    trigger_key_event(KEY_ENGINE_2_THROTTLE_SET, 0);
    return LIGHT_LIT;
  }
  return LIGHT_OUT;
}

// Lit while condition lever 2 is drawn in its feather or fuel shut-off
// detents and the brake is not moving.
double PANEL_CALL ready_light(IconElement*) {
  if (engine_panel_state.cond_lever_2_pos < 1.0 && engine_panel_state.prop_brake_moving == 0.0) {
    return LIGHT_LIT;
  }
  return LIGHT_OUT;
}

// Lit while the brake is moving.
double PANEL_CALL unlock_light(IconElement*) {
  return engine_panel_state.prop_brake_moving == 1.0 ? LIGHT_LIT : LIGHT_OUT;
}

// ---------------------------------------------------------------------------
// Mouse handlers

std::int32_t PANEL_CALL start_1_click(PixPoint*, std::uint32_t) {
  start_pressed_1 = 1.0;
  return 1;
}

std::int32_t PANEL_CALL start_2_click(PixPoint*, std::uint32_t) {
  start_pressed_2 = 1.0;
  return 1;
}

std::int32_t PANEL_CALL start_knob_down(PixPoint*, std::uint32_t) {
  start_selector -= 1.0;
  if (start_selector < 0.0) {
    start_selector = 0.0;
  }
  return 0;
}

std::int32_t PANEL_CALL start_knob_up(PixPoint*, std::uint32_t) {
  start_selector += 1.0;
  if (start_selector > SELECTOR_RELIGHT) {
    start_selector = SELECTOR_RELIGHT;
  }
  return 0;
}

// Toggles the brake; the indicated engine-2 propeller speed then runs down
// or up (proprpm2), which the two raised flags start.
std::int32_t PANEL_CALL prop_brake_click(PixPoint*, std::uint32_t) {
  engine_panel_state.prop_brake_moving = 1.0;
  engine_panel_state.prop_brake_toggled = 1.0;
  if (engine_panel_state.prop_brake_on == 0.0) {
    engine_panel_state.prop_brake_on = 1.0;
  } else if (engine_panel_state.prop_brake_on == 1.0) {
    engine_panel_state.prop_brake_on = 0.0;
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Declarations

FailureRecord failures_action_0[] = {{.key = 0x14, .action = 0}, {.key = 0}};
FailureRecord failures_action_3[] = {{.key = 0x14, .action = 3}, {.key = 0}};

IconElement start_selector_knob = {
    .header = {.kind = ICON,
               .bitmap_id = 0x2600,
               .position = {.x = 106, .y = 51},
               .gauge = &starters_gauge,
               .failures = failures_action_0,
               .image_flags = 0x3},
    .icon_mode = 3,
    .icon_scale = 0.0,
    .icon_offset = 0,
    .image_count = 6,
    .update_callback = host_entry<start_knob>,
};

IconElement start_1_button = {
    .header = {.kind = ICON,
               .bitmap_id = 0x2700,
               .position = {.x = 11, .y = 71},
               .gauge = &starters_gauge,
               .failures = failures_action_0,
               .image_flags = 0x7},
    .source_var = {.token = TOKEN_STARTER_1},
    .icon_mode = 3,
    .icon_scale = 0.0,
    .icon_offset = 0,
    .image_count = 3,
    .update_callback = host_entry<start_button_1>,
};

IconElement start_2_button = {
    .header = {.kind = ICON,
               .bitmap_id = 0x2700,
               .position = {.x = 241, .y = 71},
               .gauge = &starters_gauge,
               .failures = failures_action_0,
               .image_flags = 0x7},
    .source_var = {.token = TOKEN_STARTER_2},
    .icon_mode = 3,
    .icon_scale = 0.0,
    .icon_offset = 0,
    .image_count = 3,
    .update_callback = host_entry<start_button_2>,
};

IconElement prop_brake_switch_icon = {
    .header = {.kind = ICON,
               .bitmap_id = 0x2810,
               .position = {.x = 142, .y = 144},
               .gauge = &starters_gauge,
               .failures = failures_action_0,
               .image_flags = 0x3},
    .source_var = {.token = TOKEN_PROP_BRAKE_SWITCH},
    .icon_mode = 3,
    .icon_scale = 0.5,
    .icon_offset = 0,
    .image_count = 3,
    .update_callback = host_entry<prop_brake_switch>,
};

IconElement prop_brk_light_icon = {
    .header = {.kind = ICON,
               .bitmap_id = 0x2820,
               .position = {.x = 30, .y = 154},
               .gauge = &starters_gauge,
               .failures = failures_action_3,
               .image_flags = 0x7},
    .icon_mode = 3,
    .icon_scale = 0.5,
    .icon_offset = 0,
    .image_count = 2,
    .update_callback = host_entry<prop_brk_light>,
};

IconElement unlock_light_icon = {
    .header = {.kind = ICON,
               .bitmap_id = 0x2840,
               .position = {.x = 225, .y = 172},
               .gauge = &starters_gauge,
               .failures = failures_action_3,
               .image_flags = 0x7},
    .icon_mode = 3,
    .icon_scale = 0.5,
    .icon_offset = 0,
    .image_count = 2,
    .update_callback = host_entry<unlock_light>,
};

IconElement ready_light_icon = {
    .header = {.kind = ICON,
               .bitmap_id = 0x2830,
               .position = {.x = 225, .y = 154},
               .gauge = &starters_gauge,
               .failures = failures_action_3,
               .image_flags = 0x7},
    .icon_mode = 3,
    .icon_scale = 0.5,
    .icon_offset = 0,
    .image_count = 2,
    .update_callback = host_entry<ready_light>,
};

Element* background_next[] = {
    &start_selector_knob.header, &start_1_button.header,    &start_2_button.header,   &prop_brake_switch_icon.header,
    &prop_brk_light_icon.header, &unlock_light_icon.header, &ready_light_icon.header, nullptr};

StaticImageElement background = {
    .header = {.kind = STATIC_IMAGE,
               .bitmap_id = 0x2500,
               .position = {.x = 0, .y = 0},
               .gauge = &starters_gauge,
               .next_elements = background_next,
               .image_flags = 0x1},
};

Element* roots[] = {&background.header, nullptr};

MouseArea mouse_areas[] = {
    {.kind = AREA_PARENT, .box = {0, 0, 0, 0}, .cursor = -1, .help_id = 0},
    // START 1
    {.kind = AREA_PARENT, .box = {8, 71, 50, 50}, .cursor = -1, .help_id = 0xAB63},
    {.kind = AREA_CHILD,
     .box = {0, 0, 50, 50},
     .cursor = 5,
     .trigger_flags = TRIGGER_CLICK,
     .handler = host_entry<start_1_click>},
    {.kind = AREA_END_PARENT},
    // START 2
    {.kind = AREA_PARENT, .box = {238, 71, 50, 50}, .cursor = -1, .help_id = 0xAB64},
    {.kind = AREA_CHILD,
     .box = {0, 0, 50, 50},
     .cursor = 5,
     .trigger_flags = TRIGGER_CLICK,
     .handler = host_entry<start_2_click>},
    {.kind = AREA_END_PARENT},
    // start selector: left half turns it anticlockwise, right half clockwise
    {.kind = AREA_PARENT, .box = {106, 51, 100, 100}, .cursor = -1, .help_id = 0xAB65},
    {.kind = AREA_CHILD,
     .box = {0, 0, 50, 100},
     .cursor = 3,
     .trigger_flags = TRIGGER_CLICK,
     .handler = host_entry<start_knob_down>},
    {.kind = AREA_CHILD,
     .box = {50, 0, 50, 100},
     .cursor = 4,
     .trigger_flags = TRIGGER_CLICK,
     .handler = host_entry<start_knob_up>},
    {.kind = AREA_END_PARENT},
    // propeller brake switch
    {.kind = AREA_PARENT, .box = {142, 144, 40, 40}, .cursor = -1, .help_id = 0xAB58},
    {.kind = AREA_CHILD,
     .box = {0, 0, 40, 40},
     .cursor = 5,
     .trigger_flags = TRIGGER_CLICK,
     .handler = host_entry<prop_brake_click>},
    {.kind = AREA_END_PARENT},
    {.kind = AREA_END_PARENT},
    {.kind = AREA_END_LIST},
};

}  // namespace

GaugeHeader starters_gauge = {
    .version = 700,
    .name = "starters",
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
