// Gauge `hdg_knob`: steps the host's heading target (step size and the wrap
// at 360 are the host's). The knob's six pictures step round with each click.
#include <cstdint>

#include "autopilot_state.h"
#include "host_entry.h"
#include "host_tokens.h"
#include "panel_services.h"

// Declared first because the picture and background elements below point at this gauge before it
// is defined.
extern GaugeHeader hdg_knob_gauge;

namespace {

constexpr std::uint32_t KEY_HEADING_RIGHT = 0x10157;
constexpr std::uint32_t KEY_HEADING_LEFT = 0x10158;
// Frames run from 0 to 5. The same constant sets the icon's image_count, so the wrap always
// matches the number of pictures.
constexpr std::int32_t HDG_KNOB_PICTURES = 6;

// The key event goes to the host before the picture moves, and 5 wraps back to 0. The host's
// heading target does not affect the picture.
std::int32_t PANEL_CALL heading_right(PixPoint*, std::uint32_t) {
  trigger_key_event(KEY_HEADING_RIGHT, 0);
  autopilot_state.hdg_knob_frame += 1;
  if (autopilot_state.hdg_knob_frame > HDG_KNOB_PICTURES - 1) autopilot_state.hdg_knob_frame = 0;
  return 0;
}

// Setting frame 0 to 6 before the decrement gives 5, so the frame never goes negative.
std::int32_t PANEL_CALL heading_left(PixPoint*, std::uint32_t) {
  trigger_key_event(KEY_HEADING_LEFT, 0);
  if (autopilot_state.hdg_knob_frame == 0) autopilot_state.hdg_knob_frame = HDG_KNOB_PICTURES;
  autopilot_state.hdg_knob_frame -= 1;
  return 0;
}

// Returns the shared frame number, as a real, for the icon to show.
double PANEL_CALL hdg_knob_picture_callback(IconElement*) { return autopilot_state.hdg_knob_frame; }

// Holds only the terminating all-zero record, so no failure entries apply to this picture.
FailureRecord hdg_knob_picture_failures[] = {
    {.key = 0, .action = 0, .reserved = 0},
};

// Sits above the background. As the bench counts icons, frame n shows bitmap 0x2610 + n, so six
// consecutive bitmaps are needed.
IconElement hdg_knob_picture = {
    .header = {.kind = ICON,
               .bitmap_id = 0x2610,
               .position = {.x = 0, .y = 0},
               .gauge = &hdg_knob_gauge,
               .failures = hdg_knob_picture_failures,
               .image_flags = 0x3},
    .source_var = {.token = TOKEN_AP_MASTER},
    .icon_mode = 3,
    .image_count = HDG_KNOB_PICTURES,
    .update_callback = host_entry<hdg_knob_picture_callback>,
};

// The background is the only root, and it is followed by the picture alone. Each list ends with
// nullptr.
Element* after_hdg_knob_background[] = {&hdg_knob_picture.header, nullptr};

StaticImageElement hdg_knob_background = {
    .header = {.kind = STATIC_IMAGE,
               .bitmap_id = 0x2600,
               .gauge = &hdg_knob_gauge,
               .next_elements = after_hdg_knob_background,
               .image_flags = 0x1},
};

Element* hdg_knob_roots[] = {&hdg_knob_background.header, nullptr};

// Boxes are x, y, width, height. The right 30 units step the heading right and the left 30 step it
// left, and both fire on click and on repeat. The parent entry holds the help id, and the closing
// entries end the list.
MouseArea hdg_knob_mouse_areas[] = {
    {.kind = AREA_PARENT, .cursor = -1, .help_id = 0xAD8D},
    {.kind = AREA_CHILD,
     .box = {30, 0, 30, 60},
     .cursor = 1,
     .trigger_flags = TRIGGER_CLICK | TRIGGER_REPEAT,
     .handler = host_entry<heading_right>},
    {.kind = AREA_CHILD,
     .box = {0, 0, 30, 60},
     .cursor = 2,
     .trigger_flags = TRIGGER_CLICK | TRIGGER_REPEAT,
     .handler = host_entry<heading_left>},
    {.kind = AREA_END_PARENT},
    {.kind = AREA_END_LIST},
};

}  // namespace

// The module linkage lists this header. Its drawing starts at hdg_knob_roots, and its clicks are
// routed through hdg_knob_mouse_areas.
GaugeHeader hdg_knob_gauge = {
    .version = 800,
    .name = "hdg_knob",
    .elements = hdg_knob_roots,
    .size_mm = 40,
    .mouse_areas = hdg_knob_mouse_areas,
};
