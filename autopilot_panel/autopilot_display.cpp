// Gauge `Autopilot display`: the mode-control panel's readout. A row of
// engaged modes (the host's, and the module's IAS) above the heading, course,
// selected-altitude, vertical-speed and airspeed targets, each number drawn on
// top of the spaces left for it in its label. Reads only; sends nothing.
#include <cstdint>

#include "autopilot_state.h"
#include "host_entry.h"
#include "host_tokens.h"
#include "panel_services.h"
#include "panel_text.h"

// Declared ahead because every string element built below stores a pointer back to this gauge.
extern GaugeHeader autopilot_display_gauge;

namespace {

// The vertical-speed target is clamped to this on both sides: -7500 ft/min is drawn as -6000, and
// 9000 as 6000.
constexpr double VS_TARGET_LIMIT = 6000.0;  // ft/min shown either way

// Mode words: shown while the host's mode reads above 0.
double show_word_if_positive(StringElement* element, const char* word) {
  // Returns the raw source value rather than 0 or 1, so the host gets its mode variable back
  // unchanged whichever word is shown.
  const double value = element->source_vars[0].value;
  write_text(element, value > 0.0 ? word : "");
  return value;
}

// Labels are fixed text. Their runs of spaces are the gaps that the matching number elements,
// placed further right, are drawn into.
double show_label(StringElement* element, const char* label) {
  write_text(element, label);
  return element->source_vars[0].value;
}

// A target that cannot be negative: below 0 shows as 0.
double show_not_negative(StringElement* element, const char* format, double value) {
  // The clamp comes before the integer conversion, and the clamped value is what the host gets
  // back: -40 with "%03d" shows as 000 and returns 0.
  if (value < 0.0) value = 0.0;
  write_number(element, format, to_int32(value));
  return value;
}

double PANEL_CALL yd_word_callback(StringElement* element) { return show_word_if_positive(element, "YD"); }

// Unlike the other mode words, this one ignores its source token (altitude hold) and follows the
// module's ias_mode; any non-zero value shows IAS.
double PANEL_CALL ias_word_callback(StringElement* element) {
  write_text(element, autopilot_state.ias_mode != 0 ? "IAS" : "");
  return element->source_vars[0].value;
}

double PANEL_CALL alt_word_callback(StringElement* element) { return show_word_if_positive(element, "ALT"); }

double PANEL_CALL app_word_callback(StringElement* element) { return show_word_if_positive(element, "APP"); }

double PANEL_CALL nav_word_callback(StringElement* element) { return show_word_if_positive(element, "NAV"); }

double PANEL_CALL hdg_word_callback(StringElement* element) { return show_word_if_positive(element, "HDG"); }

double PANEL_CALL ap_word_callback(StringElement* element) { return show_word_if_positive(element, "AP"); }

// Zero-padded to three digits: 5 shows as 005. Only negatives are clamped; there is no upper
// limit.
double PANEL_CALL heading_target_callback(StringElement* element) {
  return show_not_negative(element, "%03d", element->source_vars[0].value);
}

// HDG plus six spaces; the heading readout at x 101 fills the gap.
double PANEL_CALL hdg_label_callback(StringElement* element) { return show_label(element, "HDG      "); }

// The module's own selected altitude; token 0x6D is only the declared source.
double PANEL_CALL selected_altitude_callback(StringElement* element) {
  // "%05d" pads to five digits: 800 shows as 00800. A negative selection, reachable by stepping
  // the knob below 0, shows as 00000.
  return show_not_negative(element, "%05d", autopilot_state.selected_altitude);
}

double PANEL_CALL altsel_label_callback(StringElement* element) { return show_label(element, "ALTSEL        FT"); }

// Same rule as the heading: 7 shows as 007, and negatives show as 000.
double PANEL_CALL course_callback(StringElement* element) {
  return show_not_negative(element, "%03d", element->source_vars[0].value);
}

double PANEL_CALL crs_label_callback(StringElement* element) { return show_label(element, "CRS      "); }

// Not clamped, unlike heading and course. A negative target would print with its sign, and 95
// shows as 095.
double PANEL_CALL airspeed_target_callback(StringElement* element) {
  const double value = element->source_vars[0].value;
  write_number(element, "%03d", to_int32(value));
  return value;
}

double PANEL_CALL ias_label_callback(StringElement* element) { return show_label(element, "IAS     KTS"); }

// After the clamp, "%5d" right-aligns into five characters: -1500 prints as -1500 and 700 prints
// as two spaces and 700. The clamped value is returned.
double PANEL_CALL vs_target_callback(StringElement* element) {
  double value = element->source_vars[0].value;
  if (value < -VS_TARGET_LIMIT) value = -VS_TARGET_LIMIT;
  if (value > VS_TARGET_LIMIT) value = VS_TARGET_LIMIT;
  write_number(element, "%5d", to_int32(value));
  return value;
}

double PANEL_CALL vs_label_callback(StringElement* element) { return show_label(element, "VS        FT/MIN"); }

// ---------------------------------------------------------------------------
// Elements: a chain from the background. Each element names its successor,
// so they are declared from the last (17, the VS label) back to the first
// (1, the YD word).

FailureRecord display_failures[] = {
    {.key = 0x15, .action = 3, .reserved = 0},
    {.key = 0, .action = 0, .reserved = 0},
};

// Grey for the mode words, bright green for the numbers, darker green for the fixed labels.
constexpr std::uint32_t MODE_COLOUR = 0x969696;
constexpr std::uint32_t NUMBER_COLOUR = 0x32C832;
constexpr std::uint32_t LABEL_COLOUR = 0x0A960A;

// One string element of this gauge; every one shares the font, the failure
// list, the flags and the unused second and third sources.
constexpr StringElement display_string(std::int32_t x, std::int32_t y, std::int32_t width, std::uint32_t max_chars,
                                       std::uint32_t token, std::uint32_t foreground, Element** next,
                                       StringCallback callback) {
  // Only position, width, character limit, source, colour, successor and callback differ between
  // elements. The height is always 20, and source 2 is the tick count for every element.
  return {
      .header = {.kind = STRING,
                 .bitmap_id = NO_BITMAP,
                 .position = {.x = x, .y = y},
                 .gauge = &autopilot_display_gauge,
                 .next_elements = next,
                 .failures = display_failures,
                 .image_flags = 0x7},
      .source_vars = {{.token = token}, {.token = TOKEN_TICK_COUNT}, {.token = TOKEN_UNUSED}},
      .box = {.x = width, .y = 20},
      .foreground = foreground,
      .background = 0x000000,
      .highlight = 0x5C5C5C,
      .font_name = "Quartz",
      .font_weight = 400,
      .char_set = 1,
      .draw_text_flags = 0x25,
      .max_chars = max_chars,
      .update_callback = callback,
  };
}

// The end of the chain, so its successor is null. Labels are 200 wide with up to 18 characters,
// while most readouts are 70 wide with 5.
constinit StringElement vs_label =
    display_string(134, 56, 200, 18, TOKEN_VS_TARGET, LABEL_COLOUR, nullptr, host_entry<vs_label_callback>);
Element* after_vs_target[] = {&vs_label.header, nullptr};
// Each readout comes in the chain just before its own label, and both read the same source token.
constinit StringElement vs_target_readout =
    display_string(174, 56, 70, 5, TOKEN_VS_TARGET, NUMBER_COLOUR, after_vs_target, host_entry<vs_target_callback>);
Element* after_ias_label[] = {&vs_target_readout.header, nullptr};
constinit StringElement ias_label = display_string(147, 108, 150, 11, TOKEN_AIRSPEED_TARGET, LABEL_COLOUR,
                                                   after_ias_label, host_entry<ias_label_callback>);
Element* after_airspeed_target[] = {&ias_label.header, nullptr};
// The only readout narrower than 70, at 43 wide and 3 characters, for the airspeed target.
constinit StringElement airspeed_target_readout = display_string(
    214, 108, 43, 3, TOKEN_AIRSPEED_TARGET, NUMBER_COLOUR, after_airspeed_target, host_entry<airspeed_target_callback>);
Element* after_crs_label[] = {&airspeed_target_readout.header, nullptr};
constinit StringElement crs_label =
    display_string(46, 56, 200, 18, TOKEN_COURSE, LABEL_COLOUR, after_crs_label, host_entry<crs_label_callback>);
Element* after_course[] = {&crs_label.header, nullptr};
constinit StringElement course_readout =
    display_string(101, 56, 70, 5, TOKEN_COURSE, NUMBER_COLOUR, after_course, host_entry<course_callback>);
Element* after_altsel_label[] = {&course_readout.header, nullptr};
constinit StringElement altsel_label = display_string(134, 28, 200, 18, TOKEN_ALTITUDE_TARGET, LABEL_COLOUR,
                                                      after_altsel_label, host_entry<altsel_label_callback>);
Element* after_selected_altitude[] = {&altsel_label.header, nullptr};
// Declares the host's altitude target as its source, but its text comes from the module's selected
// altitude.
constinit StringElement selected_altitude_readout =
    display_string(223, 28, 70, 5, TOKEN_ALTITUDE_TARGET, NUMBER_COLOUR, after_selected_altitude,
                   host_entry<selected_altitude_callback>);
Element* after_hdg_label[] = {&selected_altitude_readout.header, nullptr};
constinit StringElement hdg_label = display_string(46, 28, 200, 18, TOKEN_HEADING_TARGET, LABEL_COLOUR, after_hdg_label,
                                                   host_entry<hdg_label_callback>);
Element* after_heading_target[] = {&hdg_label.header, nullptr};
constinit StringElement heading_target_readout = display_string(
    101, 28, 70, 5, TOKEN_HEADING_TARGET, NUMBER_COLOUR, after_heading_target, host_entry<heading_target_callback>);
Element* after_ap_word[] = {&heading_target_readout.header, nullptr};
constinit StringElement ap_word =
    display_string(63, 83, 70, 5, TOKEN_AP_MASTER, MODE_COLOUR, after_ap_word, host_entry<ap_word_callback>);
Element* after_hdg_word[] = {&ap_word.header, nullptr};
constinit StringElement hdg_word =
    display_string(103, 83, 70, 5, TOKEN_HDG_HOLD, MODE_COLOUR, after_hdg_word, host_entry<hdg_word_callback>);
Element* after_nav_word[] = {&hdg_word.header, nullptr};
// NAV and APP share position 153,83, so both words are written into the same slot.
constinit StringElement nav_word =
    display_string(153, 83, 70, 5, TOKEN_NAV_HOLD, MODE_COLOUR, after_nav_word, host_entry<nav_word_callback>);
Element* after_app_word[] = {&nav_word.header, nullptr};
constinit StringElement app_word =
    display_string(153, 83, 70, 5, TOKEN_APP_HOLD, MODE_COLOUR, after_app_word, host_entry<app_word_callback>);
Element* after_alt_word[] = {&app_word.header, nullptr};
constinit StringElement alt_word =
    display_string(198, 83, 70, 5, TOKEN_ALT_HOLD, MODE_COLOUR, after_alt_word, host_entry<alt_word_callback>);
Element* after_ias_word[] = {&alt_word.header, nullptr};
// Shares the altitude-hold source with alt_word, but shows the module's IAS state instead.
constinit StringElement ias_word =
    display_string(243, 83, 70, 5, TOKEN_ALT_HOLD, MODE_COLOUR, after_ias_word, host_entry<ias_word_callback>);
Element* after_yd_word[] = {&ias_word.header, nullptr};
// The first element of the chain, reached directly from the background.
constinit StringElement yd_word =
    display_string(288, 83, 70, 5, TOKEN_YAW_DAMPER, MODE_COLOUR, after_yd_word, host_entry<yd_word_callback>);
Element* after_display_background[] = {&yd_word.header, nullptr};

// The root image; its successor list starts the chain of string elements that ends at vs_label.
StaticImageElement display_background = {
    .header = {.kind = STATIC_IMAGE,
               .bitmap_id = 0x2900,
               .gauge = &autopilot_display_gauge,
               .next_elements = after_display_background,
               .image_flags = 0x1},
};

Element* display_roots[] = {&display_background.header, nullptr};

// Does nothing and returns 0; the click area in the list below only gives the gauge a mouse area
// at box 0,0,50,48.
std::int32_t PANEL_CALL display_click(PixPoint*, std::uint32_t) { return 0; }

MouseArea display_mouse_areas[] = {
    {.kind = AREA_PARENT, .cursor = -1, .help_id = 0},
    {.kind = AREA_CHILD,
     .box = {0, 0, 50, 48},
     .cursor = 0,
     .trigger_flags = TRIGGER_CLICK,
     .handler = host_entry<display_click>},
    {.kind = AREA_END_PARENT},
    {.kind = AREA_END_LIST},
};

}  // namespace

// The elements and mouse-area lists this header points to end with nullptr and AREA_END_LIST
// respectively.
GaugeHeader autopilot_display_gauge = {
    .version = 800,
    .name = "Autopilot display",
    .elements = display_roots,
    .size_mm = 100,
    .mouse_areas = display_mouse_areas,
};
