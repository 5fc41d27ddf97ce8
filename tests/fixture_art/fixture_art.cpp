// A small gauge module for the drawing tests: one gauge with an element of
// every kind whose values come straight from host variables, so a test sets a
// variable and sees where the host draws it, and a second, plain gauge to
// stack over the first. Mouse handlers report the point they were given.
//
// Tokens: 0x201 needle value, 0x301 icon image number, 0x401 moving image
// vertical value, 0x501 number shown by the readout, 0x502 > 0 shows "ALT",
// 0x601 non-zero shows the lamp that is hidden at load.
// Key events: 0xA01 (click), 0xA02 (drag) and 0xA03 (click on the small
// gauge), each with the value x * 1000 + y of the point relative to its area.
#include "panel_services.h"
#include "panel_text.h"

// These are declared ahead because the elements below point back to their gauge. Both gauges are
// defined at the end, outside the anonymous namespace, to match these extern declarations.
extern GaugeHeader art_dial;
extern GaugeHeader art_small;

namespace {

// Each value callback returns the host variable as it is, so what gets drawn is exactly the value
// a test set.
double PANEL_CALL needle_value(NeedleElement* element) { return element->source_var.value; }

double PANEL_CALL icon_value(IconElement* element) { return element->source_var.value; }

// With x_min and x_max both 0 and x fixed at 0, the moving image travels only vertically, over y 0
// to 100.
double PANEL_CALL moving_x(MovingImageElement*) { return 0.0; }
double PANEL_CALL moving_y(MovingImageElement* element) { return element->y_source_var.value; }

// Formats the whole number as three digits with leading zeros, for example 7 becomes "007", which
// fits max_chars 3.
double PANEL_CALL readout_text(StringElement* element) {
  return write_number(element, "%03d", to_int32(element->source_vars[0].value));
}

// Writes "ALT" only for values above zero; zero or a negative value clears the text.
double PANEL_CALL mode_text(StringElement* element) {
  write_text(element, element->source_vars[0].value > 0 ? "ALT" : "");
  return 0.0;
}

// Acts only on the panel update service. The lamp is found as the first child of the first root
// element, so it must stay first in dial_children. A non-zero 0x601 clears FLAG_HIDDEN and zero
// sets it again; the other flag bits are left as they are.
void PANEL_CALL dial_callback(GaugeHeader* gauge, std::int32_t service, std::uint32_t) {
  if (service != SERVICE_PANEL_UPDATE) return;
  Element* lamp = gauge->elements[0]->next_elements[0];
  if (lookup_var(0x601) != 0.0) {
    lamp->image_flags &= ~FLAG_HIDDEN;
  } else {
    lamp->image_flags |= FLAG_HIDDEN;
  }
}

// Packs the point as x * 1000 + y, so (12, 34) becomes 12034. The packing is unambiguous only
// while y stays below 1000.
std::int32_t PANEL_CALL dial_click(PixPoint* point, std::uint32_t) {
  trigger_key_event(0xA01, point->x * 1000 + point->y);
  return 0;
}
// Uses the same packing on event 0xA02, but returns 1 where the click handlers return 0.
std::int32_t PANEL_CALL dial_drag(PixPoint* point, std::uint32_t) {
  trigger_key_event(0xA02, point->x * 1000 + point->y);
  return 1;
}
std::int32_t PANEL_CALL small_click(PixPoint* point, std::uint32_t) {
  trigger_key_event(0xA03, point->x * 1000 + point->y);
  return 0;
}

// Starts hidden, through FLAG_HIDDEN in its flags, until dial_callback sees 0x601 non-zero.
StaticImageElement lamp = {
    .header = {.kind = STATIC_IMAGE,
               .bitmap_id = 0x600,
               .position = {.x = 5, .y = 40},
               .gauge = &art_dial,
               .image_flags = 0x1 | FLAG_HIDDEN},
};

// Two calibration points: value 0 at (30, 60) and value 100 at (90, 60), both at 0 degrees.
NonlinearityPoint needle_points[] = {
    {.point = {.x = 30, .y = 60}, .value = 0.0, .degrees = 0.0},
    {.point = {.x = 90, .y = 60}, .value = 100.0, .degrees = 0.0},
};

NeedleElement needle = {
    .header = {.kind = NEEDLE,
               .bitmap_id = 0x200,
               .position = {.x = 60, .y = 50},
               .offset = {.x = 0, .y = 22},
               .gauge = &art_dial,
               .image_flags = 0x3},
    .source_var = {.token = 0x201},
    .calibration = needle_points,
    .calibration_count = 2,
    .max_degrees_per_update = 6,
    .update_callback = needle_value,
};

IconElement icon = {
    .header = {.kind = ICON, .bitmap_id = 0x300, .position = {.x = 5, .y = 5}, .gauge = &art_dial, .image_flags = 0x3},
    .source_var = {.token = 0x301},
    .icon_mode = 3,
    .image_count = 3,
    .update_callback = icon_value,
};

MovingImageElement moving = {
    .header = {.kind = MOVING_IMAGE,
               .bitmap_id = 0x400,
               .position = {.x = 100, .y = 10},
               .gauge = &art_dial,
               .image_flags = 0x3},
    .x_min = 0.0,
    .x_max = 0.0,
    .y_source_var = {.token = 0x401},
    .y_min = 0.0,
    .y_max = 100.0,
    .x_callback = moving_x,
    .y_callback = moving_y,
};

// Only the first of the three source variables is used; the other two are left empty.
StringElement readout = {
    .header =
        {.kind = STRING, .bitmap_id = NO_BITMAP, .position = {.x = 0, .y = 80}, .gauge = &art_dial, .image_flags = 0x6},
    .source_vars = {{.token = 0x501}, {}, {}},
    .box = {.x = 50, .y = 20},
    .foreground = 0x0080FF,
    .background = 0x402000,
    .highlight = 0x5C5C5C,
    .font_name = "Quartz",
    .font_weight = 400,
    .char_set = 1,
    .draw_text_flags = 0x25,
    .max_chars = 3,
    .update_callback = readout_text,
};

// Three characters are enough for "ALT".
StringElement mode = {
    .header = {.kind = STRING,
               .bitmap_id = NO_BITMAP,
               .position = {.x = 75, .y = 75},
               .gauge = &art_dial,
               .image_flags = 0x7},
    .source_vars = {{.token = 0x502}, {}, {}},
    .box = {.x = 40, .y = 20},
    .foreground = 0x00FF00,
    .background = 0x000000,
    .highlight = 0x5C5C5C,
    .font_name = "Quartz",
    .font_weight = 400,
    .char_set = 1,
    .draw_text_flags = 0x25,
    .max_chars = 3,
    .update_callback = mode_text,
};

// The list is null-terminated. dial_callback relies on the lamp being at index 0.
Element* dial_children[] = {&lamp.header,    &needle.header, &icon.header, &moving.header,
                            &readout.header, &mode.header,   nullptr};

StaticImageElement dial_background = {
    .header = {.kind = STATIC_IMAGE,
               .bitmap_id = 0x100,
               .gauge = &art_dial,
               .next_elements = dial_children,
               .image_flags = 0x1},
};
Element* dial_roots[] = {&dial_background.header, nullptr};

// The list gives a parent area, its children, then the end markers. The click area uses box {0, 0,
// 60, 50} and the drag area uses {60, 0, 60, 100}.
MouseArea dial_areas[] = {
    {.kind = AREA_PARENT, .cursor = -1},
    {.kind = AREA_CHILD, .box = {0, 0, 60, 50}, .cursor = 5, .trigger_flags = TRIGGER_CLICK, .handler = dial_click},
    {.kind = AREA_CHILD, .box = {60, 0, 60, 100}, .cursor = 5, .trigger_flags = TRIGGER_DRAG, .handler = dial_drag},
    {.kind = AREA_END_PARENT},
    {.kind = AREA_END_LIST},
};

StaticImageElement small_background = {
    .header = {.kind = STATIC_IMAGE, .bitmap_id = 0x700, .gauge = &art_small, .image_flags = 0x1},
};
Element* small_roots[] = {&small_background.header, nullptr};

// A single click area on the small gauge, box {0, 0, 40, 20}, which reports on event 0xA03.
MouseArea small_areas[] = {
    {.kind = AREA_PARENT, .cursor = -1},
    {.kind = AREA_CHILD, .box = {0, 0, 40, 20}, .cursor = 5, .trigger_flags = TRIGGER_CLICK, .handler = small_click},
    {.kind = AREA_END_PARENT},
    {.kind = AREA_END_LIST},
};

}  // namespace

// The dial gauge ties together its element tree, its mouse areas and the update callback that
// shows or hides the lamp.
GaugeHeader art_dial = {
    .version = 800,
    .name = "art.dial",
    .elements = dial_roots,
    .size_mm = 100,
    .mouse_areas = dial_areas,
    .gauge_callback = dial_callback,
};

// This gauge has no callback, so the host runs no update code for it.
GaugeHeader art_small = {
    .version = 800,
    .name = "art.small",
    .elements = small_roots,
    .size_mm = 40,
    .mouse_areas = small_areas,
};

// The exported entry the host reads. Its gauge list is null-terminated and lists both gauges.
PANEL_EXPORT ModuleLinkage Linkage = {
    .module_id = MODULE_ID,
    .module_init = module_init,
    .module_deinit = module_deinit,
    .flags = 0,
    .priority = 0,
    .version = 0x800,
    .gauges = {&art_dial, &art_small, nullptr},
};
