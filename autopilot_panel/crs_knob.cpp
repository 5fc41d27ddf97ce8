// Gauge `crs_knob`: steps the host's course (step size and the wrap at 360
// are the host's). The knob's six pictures step round with each click.
#include <cstdint>

#include "autopilot_state.h"
#include "host_entry.h"
#include "host_tokens.h"
#include "panel_services.h"

// Declared here because the elements below point back at this gauge, which is only defined at the
// end of the file.
extern GaugeHeader crs_knob_gauge;

namespace {

constexpr std::uint32_t KEY_COURSE_RIGHT = 0x1007F;
constexpr std::uint32_t KEY_COURSE_LEFT = 0x1007E;
// Frames run from 0 to 5. The icon's image_count uses the same constant, so the wrap and the
// artwork count stay in step.
constexpr std::int32_t CRS_KNOB_PICTURES = 6;

// Sends the key event first and then moves the picture forward, wrapping 5 back to 0. The picture
// does not depend on the host's course value.
std::int32_t PANEL_CALL course_right(PixPoint*, std::uint32_t) {
  trigger_key_event(KEY_COURSE_RIGHT, 0);
  autopilot_state.crs_knob_frame += 1;
  if (autopilot_state.crs_knob_frame > CRS_KNOB_PICTURES - 1) autopilot_state.crs_knob_frame = 0;
  return 0;
}

// Turning frame 0 into 6 before the decrement makes it land on 5, never on -1.
std::int32_t PANEL_CALL course_left(PixPoint*, std::uint32_t) {
  trigger_key_event(KEY_COURSE_LEFT, 0);
  if (autopilot_state.crs_knob_frame == 0) autopilot_state.crs_knob_frame = CRS_KNOB_PICTURES;
  autopilot_state.crs_knob_frame -= 1;
  return 0;
}

// Returns the shared frame number, as a real, for the icon to show.
double PANEL_CALL crs_knob_picture_callback(IconElement*) { return autopilot_state.crs_knob_frame; }

// Holds only the closing all-zero record, so this picture lists no failure entries.
FailureRecord crs_knob_picture_failures[] = {
    {.key = 0, .action = 0, .reserved = 0},
};

// Drawn over the background. As the bench counts icons, image n of this element is bitmap 0x2710 +
// n, so frames 0 to 5 use six consecutive bitmaps.
IconElement crs_knob_picture = {
    .header = {.kind = ICON,
               .bitmap_id = 0x2710,
               .position = {.x = 0, .y = 0},
               .gauge = &crs_knob_gauge,
               .failures = crs_knob_picture_failures,
               .image_flags = 0x3},
    .source_var = {.token = TOKEN_AP_MASTER},
    .icon_mode = 3,
    .image_count = CRS_KNOB_PICTURES,
    .update_callback = host_entry<crs_knob_picture_callback>,
};

// The background is the single root, and the picture is the only element that follows it. Both
// lists end with nullptr.
Element* after_crs_knob_background[] = {&crs_knob_picture.header, nullptr};

StaticImageElement crs_knob_background = {
    .header = {.kind = STATIC_IMAGE,
               .bitmap_id = 0x2700,
               .gauge = &crs_knob_gauge,
               .next_elements = after_crs_knob_background,
               .image_flags = 0x1},
};

Element* crs_knob_roots[] = {&crs_knob_background.header, nullptr};

// Boxes read as x, y, width, height. The right half (x 30 to 60) turns the course right and the
// left half (x 0 to 30) turns it left, with repeat as well as click triggers. The parent entry
// carries the help id, and the last two entries close the list.
MouseArea crs_knob_mouse_areas[] = {
    {.kind = AREA_PARENT, .cursor = -1, .help_id = 0xAD86},
    {.kind = AREA_CHILD,
     .box = {30, 0, 30, 60},
     .cursor = 1,
     .trigger_flags = TRIGGER_CLICK | TRIGGER_REPEAT,
     .handler = host_entry<course_right>},
    {.kind = AREA_CHILD,
     .box = {0, 0, 30, 60},
     .cursor = 2,
     .trigger_flags = TRIGGER_CLICK | TRIGGER_REPEAT,
     .handler = host_entry<course_left>},
    {.kind = AREA_END_PARENT},
    {.kind = AREA_END_LIST},
};

}  // namespace

// The module linkage lists this header. Its element roots and mouse areas are the arrays above.
GaugeHeader crs_knob_gauge = {
    .version = 800,
    .name = "crs_knob",
    .elements = crs_knob_roots,
    .size_mm = 40,
    .mouse_areas = crs_knob_mouse_areas,
};
