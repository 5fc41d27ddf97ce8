// A small gauge module for the host and framework tests: two version-700
// gauges that carry the seven routines, a chain of every element kind, a
// hidden 0 x 0 string, a gauge callback, nested mouse areas with click,
// repeat and drag handlers, and a module-wide counter that shows when module
// state is kept and when it is fresh.
#include "element_chain.h"
#include "gauge_routines.h"
#include "panel_services.h"
#include "panel_text.h"

extern GaugeHeader fixture_dial;
extern GaugeHeader fixture_second;

namespace {

// Module state.
int string_updates = 0;
double seen_slots[3] = {0.0, 0.0, 0.0};

// Built a second time with this constant a hair off, so that the tests that
// compare two builds step by step can see a difference reported.
#if defined(FIXTURE_PLANTED_DIFFERENCE)
constexpr double NEEDLE_SCALE = 100.000000000001;
#else
constexpr double NEEDLE_SCALE = 100.0;
#endif

double PANEL_CALL needle_callback(NeedleElement* element) { return element->source_var.value * NEEDLE_SCALE; }

// The 0 x 0 string: counts its calls, keeps its slots, and reports them by
// key events so tests can see the values it was called with.
double PANEL_CALL hidden_string_callback(StringElement* element) {
  ++string_updates;
  for (int i = 0; i < 3; ++i) seen_slots[i] = element->source_vars[i].value;
  trigger_key_event(0xB00, to_int32(seen_slots[0]));
  trigger_key_event(0xB01, to_int32(seen_slots[1]));
  trigger_key_event(0xB02, to_int32(seen_slots[2]));
  write_number(element, "%3d", string_updates);
  return string_updates;
}

// Writes as many characters as token 0x30 asks for, ignoring the element's
// limit: the host must notice.
double PANEL_CALL careless_string_callback(StringElement* element) {
  int count = to_int32(element->source_vars[0].value);
  if (count > 20) count = 20;
  int i = 0;
  for (; i < count; ++i) element->text[i] = 'X';
  element->text[i] = '\0';
  return count;
}

double PANEL_CALL icon_callback(IconElement* element) { return element->source_var.value; }

double PANEL_CALL moving_x(MovingImageElement*) { return 12.5; }
double PANEL_CALL moving_y(MovingImageElement*) { return lookup_var(0x40) * 2.0; }

// On the per-update service: hides chain element 1 while token 0x50 is
// non-zero, else shows it, and reports the run by a key event.
void PANEL_CALL dial_gauge_callback(GaugeHeader* gauge, std::int32_t service, std::uint32_t) {
  if (service != SERVICE_PANEL_UPDATE) return;
  Element* root = gauge->elements[0];
  if (lookup_var(0x50) != 0.0) {
    set_image_flags(root, 1, FLAG_HIDDEN);
  } else {
    clear_image_flags(root, 1, FLAG_HIDDEN);
  }
  trigger_key_event(0xC00, string_updates);
}

std::int32_t PANEL_CALL click_handler(PixPoint* point, std::uint32_t) {
  trigger_key_event(0xA01, point->x * 1000 + point->y);
  return 0;
}
std::int32_t PANEL_CALL repeat_handler(PixPoint* point, std::uint32_t) {
  trigger_key_event(0xA02, point->x * 1000 + point->y);
  return 0;
}
std::int32_t PANEL_CALL drag_handler(PixPoint* point, std::uint32_t) {
  trigger_key_event(0xA03, point->y);
  return 1;
}
// Calls a service entry the host does not provide.
std::int32_t PANEL_CALL rogue_handler(PixPoint*, std::uint32_t) {
  panel_services()->entries_0_23[17]();
  return 0;
}

FailureRecord no_failures[] = {{.key = 0, .action = 0, .reserved = 0}};

NonlinearityPoint needle_calibration[] = {
    {.point = {.x = 10, .y = 50}, .value = 0.0, .degrees = 0.0},
    {.point = {.x = 90, .y = 50}, .value = 100.0, .degrees = 0.0},
};

MovingImageElement fixture_moving = {
    .header = {.kind = MOVING_IMAGE,
               .bitmap_id = 0x500,
               .position = {.x = 5, .y = 5},
               .gauge = &fixture_dial,
               .image_flags = 0x3},
    .x_min = 0.0,
    .x_max = 0.0,
    .y_min = 0.0,
    .y_max = 100.0,
    .x_callback = moving_x,
    .y_callback = moving_y,
};
Element* after_icon[] = {&fixture_moving.header, nullptr};

IconElement fixture_icon = {
    .header = {.kind = ICON,
               .bitmap_id = 0x400,
               .position = {.x = 20, .y = 20},
               .gauge = &fixture_dial,
               .next_elements = after_icon,
               .image_flags = 0x3},
    .source_var = {.token = 0x60},
    .icon_mode = 3,
    .image_count = 4,
    .update_callback = icon_callback,
};
Element* after_string[] = {&fixture_icon.header, nullptr};

StringElement fixture_hidden_string = {
    .header = {.kind = STRING,
               .bitmap_id = NO_BITMAP,
               .position = {.x = 1, .y = 1},
               .gauge = &fixture_dial,
               .next_elements = after_string,
               .failures = no_failures,
               .image_flags = 0x6},
    .source_vars = {{.token = 0x10}, {.token = 0x1}, {.token = 0x20}},
    .box = {.x = 0, .y = 0},
    .font_name = "Quartz",
    .font_weight = 400,
    .char_set = 1,
    .draw_text_flags = 0x25,
    .max_chars = 3,
    .update_callback = hidden_string_callback,
};
Element* after_needle[] = {&fixture_hidden_string.header, nullptr};

NeedleElement fixture_needle = {
    .header = {.kind = NEEDLE,
               .bitmap_id = 0x200,
               .position = {.x = 50, .y = 50},
               .offset = {.x = 0, .y = 22},
               .gauge = &fixture_dial,
               .next_elements = after_needle,
               .image_flags = 0x3},
    .source_var = {.token = 0x275},
    .calibration = needle_calibration,
    .calibration_count = 2,
    .max_degrees_per_update = 6,
    .update_callback = needle_callback,
};

// The root's second child: not on the chain.
StringElement fixture_careless_string = {
    .header = {.kind = STRING,
               .bitmap_id = NO_BITMAP,
               .position = {.x = 30, .y = 30},
               .gauge = &fixture_dial,
               .image_flags = 0x6},
    .source_vars = {{.token = 0x30}, {}, {}},
    .box = {.x = 40, .y = 20},
    .font_name = "Quartz",
    .max_chars = 3,
    .update_callback = careless_string_callback,
};
Element* after_root[] = {&fixture_needle.header, &fixture_careless_string.header, nullptr};

StaticImageElement fixture_background = {
    .header = {.kind = STATIC_IMAGE,
               .bitmap_id = 0x100,
               .gauge = &fixture_dial,
               .next_elements = after_root,
               .image_flags = 0x1},
};
Element* dial_roots[] = {&fixture_background.header, nullptr};

MouseArea dial_mouse_areas[] = {
    {.kind = AREA_PARENT, .cursor = -1, .help_id = 0x1234},
    {.kind = AREA_CHILD,
     .box = {10, 10, 20, 20},
     .cursor = 5,
     .trigger_flags = TRIGGER_CLICK,
     .handler = click_handler},
    {.kind = AREA_PARENT, .box = {50, 50, 40, 40}, .cursor = -1},
    {.kind = AREA_CHILD,
     .box = {5, 5, 10, 10},
     .cursor = 3,
     .trigger_flags = TRIGGER_CLICK | TRIGGER_REPEAT,
     .handler = repeat_handler},
    // Reaches 5 pixels past the right edge of its parent (its centre inside).
    {.kind = AREA_CHILD, .box = {25, 0, 20, 10}, .cursor = 5, .trigger_flags = TRIGGER_CLICK, .handler = click_handler},
    {.kind = AREA_END_PARENT},
    {.kind = AREA_CHILD, .box = {0, 100, 30, 60}, .cursor = 5, .trigger_flags = TRIGGER_DRAG, .handler = drag_handler},
    {.kind = AREA_CHILD,
     .box = {200, 0, 10, 10},
     .cursor = 5,
     .trigger_flags = TRIGGER_CLICK,
     .handler = rogue_handler},
    {.kind = AREA_END_PARENT},
    {.kind = AREA_END_LIST},
};

StaticImageElement second_background = {
    .header = {.kind = STATIC_IMAGE, .bitmap_id = 0x900, .gauge = &fixture_second, .image_flags = 0x1},
};
Element* second_roots[] = {&second_background.header, nullptr};

}  // namespace

GaugeHeader fixture_dial = {
    .version = 700,
    .name = "fixture.dial",
    .elements = dial_roots,
    .query = gauge_routines::query,
    .install = gauge_routines::install,
    .initialize = gauge_routines::initialize,
    .update = gauge_routines::update,
    .generate = gauge_routines::generate,
    .draw = gauge_routines::draw,
    .kill = gauge_routines::kill,
    .size_mm = 100,
    .mouse_areas = dial_mouse_areas,
    .gauge_callback = dial_gauge_callback,
};

GaugeHeader fixture_second = {
    .version = 700,
    .name = "fixture second",
    .elements = second_roots,
    .query = gauge_routines::query,
    .install = gauge_routines::install,
    .initialize = gauge_routines::initialize,
    .update = gauge_routines::update,
    .generate = gauge_routines::generate,
    .draw = gauge_routines::draw,
    .kill = gauge_routines::kill,
    .size_mm = 40,
};

PANEL_EXPORT ModuleLinkage Linkage = {
    .module_id = MODULE_ID,
    .module_init = module_init,
    .module_deinit = module_deinit,
    .flags = 0,
    .priority = 0,
    .version = 0,
    .gauges = {&fixture_dial, &fixture_second, nullptr},
};
