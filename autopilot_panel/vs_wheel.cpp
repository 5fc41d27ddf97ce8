// Gauge `vs_wheel`: the vertical-speed wheel. Outside IAS it steps the host's
// vertical-speed target; while IAS holds the airspeed it steps the host's
// airspeed target instead. Step sizes and limits are the host's. Every click
// alternates the two pictures of the wheel.
#include <cstdint>

#include "autopilot_state.h"
#include "host_entry.h"
#include "host_tokens.h"
#include "panel_services.h"

extern GaugeHeader vs_wheel_gauge;

namespace {

constexpr std::uint32_t KEY_AIRSPEED_TARGET_STEP_UPPER = 0x10168;  // upper half while IAS is engaged
constexpr std::uint32_t KEY_AIRSPEED_TARGET_STEP_LOWER = 0x10169;  // lower half while IAS is engaged
constexpr std::int32_t VS_WHEEL_LAST_FRAME = 1;

void advance_wheel_picture() {
  autopilot_state.vs_wheel_frame += 1;
  if (autopilot_state.vs_wheel_frame > VS_WHEEL_LAST_FRAME) autopilot_state.vs_wheel_frame = 0;
}

std::int32_t PANEL_CALL wheel_upper_half(PixPoint*, std::uint32_t) {
  trigger_key_event(autopilot_state.ias_mode != 0 ? KEY_AIRSPEED_TARGET_STEP_UPPER : KEY_VS_TARGET_DOWN, 0);
  advance_wheel_picture();
  return 0;
}

std::int32_t PANEL_CALL wheel_lower_half(PixPoint*, std::uint32_t) {
  trigger_key_event(autopilot_state.ias_mode != 0 ? KEY_AIRSPEED_TARGET_STEP_LOWER : KEY_VS_TARGET_UP, 0);
  advance_wheel_picture();
  return 0;
}

double PANEL_CALL vs_wheel_picture_callback(IconElement*) { return autopilot_state.vs_wheel_frame; }

FailureRecord vs_wheel_failures[] = {
    {.key = 0x14, .action = 3, .reserved = 0},
    {.key = 0, .action = 0, .reserved = 0},
};

IconElement vs_wheel_picture = {
    .header = {.kind = ICON,
               .bitmap_id = 0x2410,
               .position = {.x = 0, .y = 0},
               .gauge = &vs_wheel_gauge,
               .failures = vs_wheel_failures,
               .image_flags = 0x3},
    .source_var = {.token = TOKEN_AP_MASTER},
    .icon_mode = 3,
    .image_count = 2,
    .update_callback = host_entry<vs_wheel_picture_callback>,
};

Element* after_vs_wheel_background[] = {&vs_wheel_picture.header, nullptr};

StaticImageElement vs_wheel_background = {
    .header = {.kind = STATIC_IMAGE,
               .bitmap_id = 0x2400,
               .gauge = &vs_wheel_gauge,
               .next_elements = after_vs_wheel_background,
               .image_flags = 0x1},
};

Element* vs_wheel_roots[] = {&vs_wheel_background.header, nullptr};

MouseArea vs_wheel_mouse_areas[] = {
    {.kind = AREA_PARENT, .cursor = -1, .help_id = 0xAD94},
    {.kind = AREA_CHILD,
     .box = {0, 0, 50, 64},
     .cursor = 1,
     .trigger_flags = TRIGGER_CLICK | TRIGGER_REPEAT,
     .handler = host_entry<wheel_upper_half>},
    {.kind = AREA_CHILD,
     .box = {0, 64, 50, 64},
     .cursor = 2,
     .trigger_flags = TRIGGER_CLICK | TRIGGER_REPEAT,
     .handler = host_entry<wheel_lower_half>},
    {.kind = AREA_END_PARENT},
    {.kind = AREA_END_LIST},
};

}  // namespace

GaugeHeader vs_wheel_gauge = {
    .version = 800,
    .name = "vs_wheel",
    .elements = vs_wheel_roots,
    .size_mm = 40,
    .mouse_areas = vs_wheel_mouse_areas,
};
