// Gauge `Autopilot ADIdisplay`: the flight-mode annunciation on the attitude
// indicator. The right slot shows the module's vertical mode (ALTSEL shown as
// "VS", IAS, ALT), at most one of which is ever engaged; the left slot shows
// the host's lateral modes (localiser, VOR, heading), which the host does not
// make exclusive. Reads only; sends nothing.
#include <cstdint>

#include "autopilot_state.h"
#include "host_entry.h"
#include "host_tokens.h"
#include "panel_services.h"
#include "panel_text.h"

extern GaugeHeader autopilot_adidisplay_gauge;

namespace {

double show_word_if_engaged(StringElement* element, std::int32_t mode, const char* word) {
  write_text(element, mode != 0 ? word : "");
  return element->source_vars[0].value;
}

double show_word_if_positive(StringElement* element, const char* word) {
  const double value = element->source_vars[0].value;
  write_text(element, value > 0.0 ? word : "");
  return value;
}

double PANEL_CALL vs_mode_callback(StringElement* element) {
  return show_word_if_engaged(element, autopilot_state.altsel_mode, "VS");
}

double PANEL_CALL ias_mode_callback(StringElement* element) {
  return show_word_if_engaged(element, autopilot_state.ias_mode, "IAS");
}

double PANEL_CALL alt_mode_callback(StringElement* element) {
  return show_word_if_engaged(element, autopilot_state.alt_mode, "ALT");
}

double PANEL_CALL loc_mode_callback(StringElement* element) { return show_word_if_positive(element, "LOC"); }

double PANEL_CALL vor_mode_callback(StringElement* element) { return show_word_if_positive(element, "VOR"); }

double PANEL_CALL hdg_mode_callback(StringElement* element) { return show_word_if_positive(element, "HDG"); }

// ---------------------------------------------------------------------------
// Elements: a chain from the background. Each element names its successor,
// so they are declared from the last (6, HDG) back to the first (1, VS).

FailureRecord adi_failures[] = {
    {.key = 0x15, .action = 3, .reserved = 0},
    {.key = 0, .action = 0, .reserved = 0},
};

// One annunciator word; all share size, colours, font and failure list.
constexpr StringElement adi_string(std::int32_t x, std::int32_t y, std::uint32_t token, Element** next,
                                   StringCallback callback) {
  return {
      .header = {.kind = STRING,
                 .bitmap_id = NO_BITMAP,
                 .position = {.x = x, .y = y},
                 .gauge = &autopilot_adidisplay_gauge,
                 .next_elements = next,
                 .failures = adi_failures,
                 .image_flags = 0x7},
      .source_vars = {{.token = token}, {.token = TOKEN_TICK_COUNT}, {.token = TOKEN_UNUSED}},
      .box = {.x = 70, .y = 30},
      .foreground = 0x32FA32,
      .background = 0x010101,
      .highlight = 0x5C5C5C,
      .font_name = "Quartz",
      .font_weight = 400,
      .char_set = 1,
      .draw_text_flags = 0x25,
      .max_chars = 5,
      .update_callback = callback,
  };
}

constinit StringElement hdg_mode_word = adi_string(50, 50, TOKEN_HDG_HOLD, nullptr, host_entry<hdg_mode_callback>);
Element* after_vor_mode_word[] = {&hdg_mode_word.header, nullptr};
constinit StringElement vor_mode_word =
    adi_string(50, 50, TOKEN_NAV_HOLD, after_vor_mode_word, host_entry<vor_mode_callback>);
Element* after_loc_mode_word[] = {&vor_mode_word.header, nullptr};
constinit StringElement loc_mode_word =
    adi_string(50, 50, TOKEN_APP_HOLD, after_loc_mode_word, host_entry<loc_mode_callback>);
Element* after_alt_mode_word[] = {&loc_mode_word.header, nullptr};
constinit StringElement alt_mode_word =
    adi_string(288, 50, TOKEN_ALT_HOLD, after_alt_mode_word, host_entry<alt_mode_callback>);
Element* after_ias_mode_word[] = {&alt_mode_word.header, nullptr};
constinit StringElement ias_mode_word =
    adi_string(288, 50, TOKEN_ALT_HOLD, after_ias_mode_word, host_entry<ias_mode_callback>);
Element* after_vs_mode_word[] = {&ias_mode_word.header, nullptr};
constinit StringElement vs_mode_word =
    adi_string(288, 50, TOKEN_YAW_DAMPER, after_vs_mode_word, host_entry<vs_mode_callback>);
Element* after_adi_background[] = {&vs_mode_word.header, nullptr};

StaticImageElement adi_background = {
    .header = {.kind = STATIC_IMAGE,
               .bitmap_id = 0x2910,
               .gauge = &autopilot_adidisplay_gauge,
               .next_elements = after_adi_background,
               .image_flags = 0x1},
};

Element* adi_roots[] = {&adi_background.header, nullptr};

std::int32_t PANEL_CALL adi_click(PixPoint*, std::uint32_t) { return 0; }

MouseArea adi_mouse_areas[] = {
    {.kind = AREA_PARENT, .cursor = -1, .help_id = 0},
    {.kind = AREA_CHILD,
     .box = {0, 0, 50, 48},
     .cursor = 0,
     .trigger_flags = TRIGGER_CLICK,
     .handler = host_entry<adi_click>},
    {.kind = AREA_END_PARENT},
    {.kind = AREA_END_LIST},
};

}  // namespace

GaugeHeader autopilot_adidisplay_gauge = {
    .version = 800,
    .name = "Autopilot ADIdisplay",
    .elements = adi_roots,
    .size_mm = 100,
    .mouse_areas = adi_mouse_areas,
};
