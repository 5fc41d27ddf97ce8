// The autopilot module's pictures: mode-control panel with its lamps, the
// two annunciator backgrounds, the vertical-speed wheel and the three knobs.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "artwork.h"
#include "paint.h"

namespace artwork {
namespace {

constexpr double PI = std::numbers::pi;

// --- mode-control panel ---

struct Lamp {
  std::uint32_t bitmap;
  int width;
  const char* legend;
};

// Picture 0 of each lamp is the unlit button, picture 1 the lit one.
const Lamp LAMPS[] = {
    {0x1010, 45, "IAS"}, {0x1310, 45, "ALT"}, {0x1110, 73, "AP"},  {0x1510, 45, "APP"},
    {0x1610, 45, "BC"},  {0x1210, 45, "HDG"}, {0x1410, 45, "NAV"}, {0x1710, 45, "ALTSEL"},
    {0x1810, 73, "YD"},  {0x1840, 45, "CLR"}, {0x1870, 45, ""},
};
constexpr std::uint32_t CYCLE_LAMP = 0x1910;  // four pictures: unlit, then positions 1 to 3
constexpr int LAMP_H = 27;

void lamp_cap(cairo_t* cr, int w, int h) {
  set_colour(cr, 0x0D0E0F);
  cairo_rectangle(cr, 0, 0, w, h);
  cairo_fill(cr);
  set_colour(cr, colour::CAP);
  rounded_rect(cr, 1.5, 1.5, w - 3, h - 3, 2);
  cairo_fill(cr);
}

// A lit button shows its legend bright and a bar below it.
Image mode_lamp(int w, const std::string& legend, bool lit) {
  Canvas canvas(w, LAMP_H);
  cairo_t* cr = canvas.cr();
  lamp_cap(cr, w, LAMP_H);
  if (!legend.empty()) {
    const double size = legend.size() > 4 ? 8.5 : 11;
    text(cr, legend, w / 2.0, 11,
         {.size = size,
          .colour = lit ? colour::LIT_GREEN : colour::LEGEND_OFF,
          .width_factor = legend.size() > 4 ? 0.85 : 1.0});
  }
  set_colour(cr, lit ? colour::LIT_GREEN : 0x34373B);
  cairo_rectangle(cr, w / 2.0 - 9, 20, 18, 3);
  cairo_fill(cr);
  return canvas.finish();
}

// The cycle button's lamp: MODE with the three positions, the selected one lit.
Image cycle_lamp(int w, int picture) {
  Canvas canvas(w, LAMP_H);
  cairo_t* cr = canvas.cr();
  lamp_cap(cr, w, LAMP_H);
  text(cr, "MODE", w / 2.0, 8, {.size = 8, .colour = picture == 0 ? colour::LEGEND_OFF : 0xC8CCD0});
  for (int position = 1; position <= 3; ++position) {
    text(cr, std::to_string(position), w / 2.0 + (position - 2) * 16, 19,
         {.size = 10, .colour = position == picture ? colour::LIT_GREEN : colour::LEGEND_OFF});
  }
  return canvas.finish();
}

void draw_controls(const Module& module, Drawn& drawn) {
  const GaugeHeader& gauge = module.gauge("Autopilot controls");
  Canvas background(378, 172);
  cairo_t* cr = background.cr();
  plate(cr, 378, 172, false);
  text(cr, "AUTOPILOT", 378 / 2.0, 7, {.size = 7.5, .colour = 0xC8CACD});
  // A recess round every lamp button.
  for (Element* element : module.elements(gauge)) {
    if (element->kind != ICON) continue;
    const int w =
        element->bitmap_id == 0x1110 || element->bitmap_id == 0x1810 || element->bitmap_id == CYCLE_LAMP ? 73 : 45;
    recess(cr, element->position.x - 3, element->position.y - 3, w + 6, LAMP_H + 6, 0x16171A);
  }
  add(drawn, 0x2800, background.finish());
  for (const Lamp& lamp : LAMPS) {
    add(drawn, lamp.bitmap, mode_lamp(lamp.width, lamp.legend, false));
    add(drawn, lamp.bitmap + 1, mode_lamp(lamp.width, lamp.legend, true));
  }
  for (int picture = 0; picture < 4; ++picture)
    add(drawn, CYCLE_LAMP + static_cast<std::uint32_t>(picture), cycle_lamp(73, picture));
}

// --- annunciator backgrounds ---

void screen(cairo_t* cr, double w, double h) {
  set_colour(cr, colour::BEZEL);
  rounded_rect(cr, 0, 0, w, h, 10);
  cairo_fill(cr);
  set_colour(cr, 0x4B4F54);
  cairo_set_line_width(cr, 2);
  rounded_rect(cr, 1, 1, w - 2, h - 2, 9);
  cairo_stroke(cr);
  for (double sx : {12.0, w - 12}) {
    for (double sy : {12.0, h - 12}) screw(cr, sx, sy, 3.5);
  }
}

// The mode-control readout: a dark green-black screen divided into the
// target rows and the mode row; the host writes the labels and numbers.
Image display_background(const Module& module) {
  const GaugeHeader& gauge = module.gauge("Autopilot display");
  Canvas canvas(380, 150);
  cairo_t* cr = canvas.cr();
  screen(cr, 380, 150);
  set_colour(cr, 0x0B0F0B);
  cairo_rectangle(cr, 22, 16, 336, 118);
  cairo_fill(cr);
  // Rules between the target rows and the mode row, where the strings sit.
  double mode_row = 0;
  for (Element* element : module.elements(gauge)) {
    if (element->kind == STRING) mode_row = std::max<double>(mode_row, element->position.y == 83 ? 83 : 0);
  }
  if (mode_row > 0) {
    set_colour(cr, 0x1F3A22);
    cairo_set_line_width(cr, 1);
    cairo_move_to(cr, 28, mode_row - 3.5);
    cairo_line_to(cr, 352, mode_row - 3.5);
    cairo_move_to(cr, 28, mode_row + 23.5);
    cairo_line_to(cr, 352, mode_row + 23.5);
    cairo_stroke(cr);
  }
  return canvas.finish();
}

// The annunciation strip of the attitude indicator: lateral mode window on
// the left, vertical on the right, a small attitude symbol between them.
Image adi_background(const Module& module) {
  const GaugeHeader& gauge = module.gauge("Autopilot ADIdisplay");
  Canvas canvas(380, 150);
  cairo_t* cr = canvas.cr();
  screen(cr, 380, 150);
  double left_x = 1e9, right_x = -1e9, y = 0, w = 0, h = 0;
  for (Element* element : module.elements(gauge)) {
    if (element->kind != STRING) continue;
    const auto* string = element_as<StringElement>(element);
    left_x = std::min<double>(left_x, element->position.x);
    right_x = std::max<double>(right_x, element->position.x);
    y = element->position.y, w = string->box.x, h = string->box.y;
  }
  for (double x : {left_x, right_x}) {
    recess(cr, x - 3, y - 3, w + 6, h + 6, 0x101112);
    set_colour(cr, NEAR_BLACK);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
  }
  text(cr, "LATERAL", left_x + w / 2, y - 14, {.size = 9, .colour = 0xB4B8BC});
  text(cr, "VERTICAL", right_x + w / 2, y - 14, {.size = 9, .colour = 0xB4B8BC});
  // Attitude symbol: sky over ground in a round window, wings level.
  const double cx = 190, cy = 75, r = 44;
  cairo_save(cr);
  cairo_arc(cr, cx, cy, r, 0, 2 * PI);
  cairo_clip(cr);
  set_colour(cr, 0x2E6FB8);
  cairo_rectangle(cr, cx - r, cy - r, 2 * r, r);
  cairo_fill(cr);
  set_colour(cr, 0x7A4A22);
  cairo_rectangle(cr, cx - r, cy, 2 * r, r);
  cairo_fill(cr);
  set_colour(cr, colour::LIT_WHITE);
  cairo_rectangle(cr, cx - r, cy - 1, 2 * r, 2);
  cairo_fill(cr);
  cairo_restore(cr);
  cairo_arc(cr, cx, cy, r, 0, 2 * PI);
  set_colour(cr, 0x5C6066);
  cairo_set_line_width(cr, 3);
  cairo_stroke(cr);
  set_colour(cr, colour::LIT_AMBER);
  cairo_set_line_width(cr, 4);
  cairo_move_to(cr, cx - 30, cy);
  cairo_line_to(cr, cx - 10, cy);
  cairo_line_to(cr, cx, cy + 8);
  cairo_line_to(cr, cx + 10, cy);
  cairo_line_to(cr, cx + 30, cy);
  cairo_stroke(cr);
  return canvas.finish();
}

// --- wheel and knobs ---

// The vertical-speed wheel's slot, with DN at the top (rolling the top
// forward lowers the target) and UP at the bottom.
constexpr int WHEEL_W = 44, WHEEL_H = 127;
constexpr double DRUM_X = 11, DRUM_Y = 20, DRUM_W = 22, DRUM_H = 87;

Image wheel_background() {
  Canvas canvas(WHEEL_W, WHEEL_H);
  cairo_t* cr = canvas.cr();
  plate(cr, WHEEL_W, WHEEL_H, false);
  recess(cr, DRUM_X - 4, DRUM_Y - 4, DRUM_W + 8, DRUM_H + 8, 0x111214);
  text(cr, "DN", WHEEL_W / 2.0, 8, {.size = 9});
  text(cr, "UP", WHEEL_W / 2.0, WHEEL_H - 8, {.size = 9});
  return canvas.finish();
}

// The drum with its ridges; the second picture moves them half a pitch so
// that alternating pictures look like the wheel turning.
Image wheel_drum(int picture) {
  Canvas canvas(WHEEL_W, WHEEL_H);
  cairo_t* cr = canvas.cr();
  cairo_pattern_t* shade = cairo_pattern_create_linear(0, DRUM_Y, 0, DRUM_Y + DRUM_H);
  cairo_pattern_add_color_stop_rgb(shade, 0, 0.12, 0.12, 0.13);
  cairo_pattern_add_color_stop_rgb(shade, 0.5, 0.42, 0.43, 0.45);
  cairo_pattern_add_color_stop_rgb(shade, 1, 0.12, 0.12, 0.13);
  cairo_rectangle(cr, DRUM_X, DRUM_Y, DRUM_W, DRUM_H);
  cairo_set_source(cr, shade);
  cairo_fill(cr);
  cairo_pattern_destroy(shade);
  const double pitch = 8;
  for (double y = DRUM_Y + 2 + picture * pitch / 2; y < DRUM_Y + DRUM_H - 1; y += pitch) {
    // Ridges crowd toward the top and bottom of the drum as it curves away.
    const double t = (y - DRUM_Y) / DRUM_H * PI;
    const double ry = DRUM_Y + DRUM_H / 2 - std::cos(t) * DRUM_H / 2;
    set_colour(cr, 0x0D0E0F);
    cairo_rectangle(cr, DRUM_X, ry, DRUM_W, 2);
    cairo_fill(cr);
  }
  return canvas.finish();
}

constexpr int KNOB_W = 63, KNOB_H = 62;
constexpr double KNOB_X = 31.5, KNOB_Y = 35, KNOB_R = 20;

// A knurled knob with a white index at `angle` (radians clockwise from up).
void knob_picture(cairo_t* cr, double angle) {
  for (int rib = 0; rib < 24; ++rib) {
    const double a = angle + rib * PI / 12;
    cairo_arc(cr, KNOB_X + KNOB_R * std::sin(a), KNOB_Y - KNOB_R * std::cos(a), 1.8, 0, 2 * PI);
    set_colour(cr, 0x111213);
    cairo_fill(cr);
  }
  cairo_arc(cr, KNOB_X, KNOB_Y, KNOB_R, 0, 2 * PI);
  fill_and_outline(cr, 0x26282B, 0x6A6F75, 1.2);
  cairo_arc(cr, KNOB_X, KNOB_Y, KNOB_R * 0.65, 0, 2 * PI);
  set_colour(cr, 0x36393D);
  cairo_fill(cr);
  cairo_move_to(cr, KNOB_X + 5 * std::sin(angle), KNOB_Y - 5 * std::cos(angle));
  cairo_line_to(cr, KNOB_X + (KNOB_R - 2) * std::sin(angle), KNOB_Y - (KNOB_R - 2) * std::cos(angle));
  set_colour(cr, colour::LIT_WHITE);
  cairo_set_line_width(cr, 3);
  cairo_stroke(cr);
}

void knob_background(Drawn& drawn, std::uint32_t id, const char* caption, bool up_down, bool with_knob) {
  Canvas canvas(KNOB_W, KNOB_H);
  cairo_t* cr = canvas.cr();
  plate(cr, KNOB_W, KNOB_H, false);
  text(cr, caption, KNOB_X, 7, {.size = 8.5});
  set_colour(cr, colour::LABEL);
  if (up_down) {  // altitude: upper half up, lower half down
    cairo_move_to(cr, 57, 18), cairo_line_to(cr, 53, 24), cairo_line_to(cr, 61, 24), cairo_close_path(cr);
    cairo_move_to(cr, 57, 56), cairo_line_to(cr, 53, 50), cairo_line_to(cr, 61, 50), cairo_close_path(cr);
  } else {  // heading and course: right half right, left half left
    cairo_move_to(cr, 2, KNOB_Y), cairo_line_to(cr, 7, KNOB_Y - 4), cairo_line_to(cr, 7, KNOB_Y + 4),
        cairo_close_path(cr);
    cairo_move_to(cr, 61, KNOB_Y), cairo_line_to(cr, 56, KNOB_Y - 4), cairo_line_to(cr, 56, KNOB_Y + 4),
        cairo_close_path(cr);
  }
  cairo_fill(cr);
  cairo_arc(cr, KNOB_X, KNOB_Y, KNOB_R + 3, 0, 2 * PI);
  set_colour(cr, 0x1A1B1D);
  cairo_fill(cr);
  if (with_knob) {
    // The altitude knob has no turning picture: its knob is part of the background.
    knob_picture(cr, 0);
  }
  add(drawn, id, canvas.finish());
}

// Six pictures a sixth of a turn apart; outside the knob stays transparent
// so the background's caption and arrows show.
void knob_pictures(Drawn& drawn, std::uint32_t first) {
  for (int picture = 0; picture < 6; ++picture) {
    Canvas canvas(KNOB_W, KNOB_H);
    knob_picture(canvas.cr(), picture * PI / 3);
    add(drawn, first + static_cast<std::uint32_t>(picture), canvas.finish());
  }
}

}  // namespace

void draw_autopilot_panel(const Module& module, Drawn& drawn) {
  draw_controls(module, drawn);
  add(drawn, 0x2900, display_background(module));
  add(drawn, 0x2910, adi_background(module));
  add(drawn, 0x2400, wheel_background());
  add(drawn, 0x2410, wheel_drum(0));
  add(drawn, 0x2411, wheel_drum(1));
  knob_background(drawn, 0x2500, "ALT", true, true);
  knob_background(drawn, 0x2600, "HDG", false, false);
  knob_background(drawn, 0x2700, "CRS", false, false);
  knob_pictures(drawn, 0x2610);
  knob_pictures(drawn, 0x2710);
}

}  // namespace artwork
