// The panels with selectors: power management (plate, mode knob, hold light)
// and engine start (plate, selector knob, buttons, lamps, brake switch).
#include <string>

#include "engine_drawing.h"
#include "paint.h"

namespace artwork::engine {
namespace {

// Panels with selectors: the knob pictures carry the plate under them, so a
// knob looks the same whether or not the host keys out its black corners.

struct Knob {
  // Centre and skirt radius in plate pixels, the same coordinates the plate painters use.
  double cx, cy, radius;
};

// Draws the knob turned to `angle`, clockwise from up, with ribs, skirt, cap and then pointer, so
// each part covers the one before.
void knob(cairo_t* cr, const Knob& k, double angle) {
  // Skirt with grip ribs, a darker cap, and a white pointer bar.
  for (int rib = 0; rib < 24; ++rib) {
    // 24 ribs at PI/12 apart make a full turn, 15 degrees each; each rib is centred on the rim, so
    // the skirt drawn next hides its inner half and leaves a bump.
    const Polar a(k.cx, k.cy, rib * PI / 12, k.radius);
    cairo_arc(cr, a.x, a.y, 2.4, 0, 2 * PI);
    set_colour(cr, 0x141516);
    cairo_fill(cr);
  }
  cairo_arc(cr, k.cx, k.cy, k.radius, 0, 2 * PI);
  fill_and_outline(cr, 0x1E2022, 0x676C72, 1.5);
  cairo_arc(cr, k.cx, k.cy, k.radius * 0.62, 0, 2 * PI);
  set_colour(cr, 0x2E3134);
  cairo_fill(cr);
  // The pointer starts 0.15 radius behind the centre and ends 1 px past the rim; for radius 23 it
  // runs from 3.45 px behind to 24 px ahead.
  const Polar from(k.cx, k.cy, angle + PI, k.radius * 0.15);
  const Polar to(k.cx, k.cy, angle, k.radius + 1);
  cairo_move_to(cr, from.x, from.y);
  cairo_line_to(cr, to.x, to.y);
  set_colour(cr, colour::LIT_WHITE);
  cairo_set_line_width(cr, 4.5);
  cairo_stroke(cr);
}

// The picture of an icon placed at `at` on a plate drawn by `paint_plate`.
template <typename PaintPlate, typename PaintIcon>
Image over_plate(int w, int h, PixPoint at, PaintPlate paint_plate, PaintIcon paint_icon) {
  // The canvas is the icon's size, but the plate is painted in plate coordinates shifted by -at,
  // so only the plate region under the icon lands in the picture and the knob matches the
  // background around it.
  Canvas canvas(w, h);
  cairo_t* cr = canvas.cr();
  cairo_save(cr);
  cairo_translate(cr, -at.x, -at.y);
  paint_plate(cr);
  paint_icon(cr);
  cairo_restore(cr);
  return canvas.finish();
}

// Square push button with its legend(s) on a cap.
void button_cap(cairo_t* cr, double x, double y, double w, double h) {
  set_colour(cr, 0x111214);
  cairo_rectangle(cr, x, y, w, h);
  cairo_fill(cr);
  set_colour(cr, colour::CAP);
  rounded_rect(cr, x + 3, y + 3, w - 6, h - 6, 3);
  cairo_fill(cr);
}

// --- power management ---

constexpr int PM_W = 158, PM_H = 283;
const char* const PM_MODES[] = {"TO", "MCT", "CLB", "CRZ"};
// Negative angles lie left of up, since Polar adds r*sin(a) to x; TO sits at -1.25 rad and CRZ
// mirrors it at +1.25.
constexpr double PM_MODE_ANGLE[] = {-1.25, -0.42, 0.42, 1.25};  // radians from straight up

// Positions read from the module: knob_at is the top left of the mode pictures, readout must be
// non-null before painting, and hold_1 and hold_2 place the two hold-light labels.
struct PowerManagement {
  Knob knob;
  PixPoint knob_at;
  StringElement* readout;
  PixPoint hold_1, hold_2;
};

void paint_pm_plate(cairo_t* cr, const PowerManagement& pm) {
  plate(cr, PM_W, PM_H, true);
  text(cr, "PWR MGT", PM_W / 2.0, 15, {.size = 12});
  for (int mode = 0; mode < 4; ++mode) {
    // Labels sit 20 px beyond the rim and ticks run from 4 to 9 px beyond it, all along the same
    // mode angle.
    const Polar at(pm.knob.cx, pm.knob.cy, PM_MODE_ANGLE[mode], pm.knob.radius + 20);
    const Polar tick0(pm.knob.cx, pm.knob.cy, PM_MODE_ANGLE[mode], pm.knob.radius + 4);
    const Polar tick1(pm.knob.cx, pm.knob.cy, PM_MODE_ANGLE[mode], pm.knob.radius + 9);
    cairo_move_to(cr, tick0.x, tick0.y);
    cairo_line_to(cr, tick1.x, tick1.y);
    set_colour(cr, colour::LABEL);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    text(cr, PM_MODES[mode], at.x, at.y, {.size = 10.5});
  }
  // The readout's header position and box size place its label 11 px above the box, centred on it,
  // and a recess 3 px wider than the box on each side.
  const auto* r = pm.readout;
  const double x = r->header.position.x, y = r->header.position.y;
  text(cr, "TARGET TQ %", x + r->box.x / 2.0, y - 11, {.size = 9});
  recess(cr, x - 3, y - 3, r->box.x + 6, r->box.y + 6, colour::WINDOW);
  text(cr, "PEC1", pm.hold_1.x + 25, pm.hold_1.y - 8, {.size = 9.5});
  text(cr, "PEC2", pm.hold_2.x + 25, pm.hold_2.y - 8, {.size = 9.5});
  text(cr, "TQ HOLD", PM_W / 2.0, PM_H - 12, {.size = 8.5, .colour = 0xC8CACD});
}

// A 50 by 50 cap; while off, only the OFF legend shows in light grey, and when on, OFF dims and ON
// turns to the lit green.
Image hold_light(bool on) {
  Canvas canvas(50, 50);
  cairo_t* cr = canvas.cr();
  button_cap(cr, 0, 0, 50, 50);
  text(cr, "OFF", 25, 17, {.size = 11, .colour = on ? colour::LEGEND_OFF : 0xB4B8BC});
  text(cr, "ON", 25, 34, {.size = 11, .colour = on ? colour::LIT_GREEN : colour::LEGEND_OFF});
  return canvas.finish();
}

// --- engine start panel ---

constexpr int ST_W = 319, ST_H = 193;
const char* const START_POSITIONS[] = {"START\nA+B",          "START\nB",     "START\nA", "CRANK",
                                       "OFF &\nSTART\nABORT", "CONT\nRELIGHT"};
constexpr double START_ANGLE_STEP = 0.54;  // radians between positions

double start_angle(int position) { return (position - 2.5) * START_ANGLE_STEP; }

struct StartPanel {
  Knob knob;
  PixPoint knob_at, start_1, start_2, brake_switch, prop_brk, ready, unlock;
};

// A lamp's housing; lit, its legend glows in `lit`, else it reads dim grey.
void lamp(cairo_t* cr, double x, double y, double w, double h, const std::string& legend, std::uint32_t lit, bool on) {
  set_colour(cr, 0x0F1011);
  cairo_rectangle(cr, x, y, w, h);
  cairo_fill(cr);
  set_colour(cr, on ? 0x1C2026 : 0x1A1B1D);
  cairo_rectangle(cr, x + 2, y + 2, w - 4, h - 4);
  cairo_fill(cr);
  text_lines(cr, legend, x + w / 2, y + h / 2, {.size = 10, .colour = on ? lit : 0x55595E, .width_factor = 0.9}, 12);
}

void paint_start_plate(cairo_t* cr, const StartPanel& st) {
  plate(cr, ST_W, ST_H, true);
  text(cr, "ENG START", ST_W / 2.0, 14, {.size = 12});
  for (int position = 0; position < 6; ++position) {
    const double a = start_angle(position);
    const Polar t0(st.knob.cx, st.knob.cy, a, st.knob.radius + 4);
    const Polar t1(st.knob.cx, st.knob.cy, a, st.knob.radius + 9);
    cairo_move_to(cr, t0.x, t0.y);
    cairo_line_to(cr, t1.x, t1.y);
    set_colour(cr, colour::LABEL);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    const Polar at(st.knob.cx, st.knob.cy, a, st.knob.radius + 33);
    text_lines(cr, START_POSITIONS[position], at.x, at.y, {.size = 7.5, .width_factor = 0.9}, 8.5);
  }
  text(cr, "START 1", st.start_1.x + 24.5, st.start_1.y - 9, {.size = 9.5});
  text(cr, "START 2", st.start_2.x + 24.5, st.start_2.y - 9, {.size = 9.5});
  // The propeller brake: switch with ON up and OFF down, its lights.
  const double sx = st.brake_switch.x, sy = st.brake_switch.y;
  text(cr, "ON", sx - 3, sy + 7, {.size = 8, .align = Align::RIGHT});
  text(cr, "OFF", sx - 3, sy + 42, {.size = 8, .align = Align::RIGHT});
  // The brake label is centred between the switch picture's right edge (sx + 37, its canvas width)
  // and the READY lamp's left edge.
  text_lines(cr, "PROP\nBRAKE", (sx + 37 + st.ready.x) / 2.0, sy + 24, {.size = 7.5}, 9);
  // The plate carries the lamps unlit, so the colour passed here is never used; the lit versions
  // are separate pictures made by light() at the same sizes.
  lamp(cr, st.prop_brk.x, st.prop_brk.y, 71, 33, "PROP BRK", 0, false);
  lamp(cr, st.ready.x, st.ready.y, 71, 16, "READY", 0, false);
  lamp(cr, st.unlock.x, st.unlock.y, 71, 16, "UNLOCK", 0, false);
}

// State 1 lights ON in white, state 2 lights FAIL in amber, and state 0 or any other value leaves
// both dim.
Image start_button(int state) {
  Canvas canvas(49, 49);
  cairo_t* cr = canvas.cr();
  button_cap(cr, 0, 0, 49, 49);
  set_colour(cr, 0x121314);
  // A thin dark bar splits the cap between the two legends.
  cairo_rectangle(cr, 6, 24, 37, 1.5);
  cairo_fill(cr);
  text(cr, "ON", 24.5, 15, {.size = 11, .colour = state == 1 ? colour::LIT_WHITE : colour::LEGEND_OFF});
  text(cr, "FAIL", 24.5, 35, {.size = 10.5, .colour = state == 2 ? colour::LIT_AMBER : colour::LEGEND_OFF});
  return canvas.finish();
}

// The toggle switch: a nut near the top of the picture and a bat up (ON) or
// down (OFF); the picture reaches below the panel's edge, so it stays in
// the upper rows.
Image brake_switch(bool up) {
  Canvas canvas(37, 80);
  cairo_t* cr = canvas.cr();
  const double cx = 18.5, cy = 24;
  cairo_arc(cr, cx, cy, 11, 0, 2 * PI);
  set_colour(cr, 0x8E949A);
  cairo_fill(cr);
  cairo_arc(cr, cx, cy, 7, 0, 2 * PI);
  set_colour(cr, 0x2A2C2F);
  cairo_fill(cr);
  // The bat runs from the nut centre at y 24 to y 3 when up or y 45 when down, 21 px either way,
  // with a round knob at its end.
  const double end = up ? 3 : 45;
  cairo_move_to(cr, cx, cy);
  cairo_line_to(cr, cx, end);
  set_colour(cr, 0xD5D9DD);
  cairo_set_line_width(cr, 6);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_stroke(cr);
  cairo_arc(cr, cx, end, 4.5, 0, 2 * PI);
  set_colour(cr, 0xF0F2F4);
  cairo_fill(cr);
  return canvas.finish();
}

// A lit lamp the size of its housing on the plate, so it covers that housing exactly.
Image light(int w, int h, const std::string& legend, std::uint32_t lit) {
  Canvas canvas(w, h);
  lamp(canvas.cr(), 0, 0, w, h, legend, lit, true);
  return canvas.finish();
}

}  // namespace

void draw_power_management(const Module& module, Drawn& drawn) {
  const GaugeHeader& gauge = module.gauge("power.management");
  PowerManagement pm{};
  // The knob turns in the middle of its two click halves.
  const auto areas = child_areas(gauge);
  // Sentinels: when no area matches, left stays above right and the check below throws.
  double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
  for (const PixBox& box : areas) {
    // Only the knob's two 50 by 80 click halves count; the centre of their joint bounding box is
    // the knob centre, e.g. halves spanning x 30 to 130 and y 40 to 120 give (80, 80).
    if (box.width != 50 || box.height != 80) continue;  // the knob's halves
    left = std::min<double>(left, box.x), right = std::max<double>(right, box.x + box.width);
    top = std::min<double>(top, box.y), bottom = std::max<double>(bottom, box.y + box.height);
  }
  if (left > right) throw std::runtime_error("power.management: knob areas not found");
  pm.knob = {(left + right) / 2, (top + bottom) / 2, 23};
  // The mode pictures are drawn at the position of the element that shows bitmap 0x2000, so
  // over_plate cuts the plate from there.
  pm.knob_at = module.element_with_bitmap(gauge, 0x2000).position;
  for (Element* element : module.elements(gauge)) {
    if (element->kind == STRING && element_as<StringElement>(element)->box.x > 0)
      pm.readout = element_as<StringElement>(element);
    if (element->kind == ICON && element->bitmap_id == 0x2100) {
      // The zeroed hold_1 counts as unset while its y is 0, so the first matching icon fills
      // hold_1 and every later one overwrites hold_2; an icon at y 0 would leave hold_1 looking
      // unset.
      if (pm.hold_1.y == 0)
        pm.hold_1 = element->position;
      else
        pm.hold_2 = element->position;
    }
  }
  // The readout is the last string element with a positive box width.
  if (pm.readout == nullptr) throw std::runtime_error("power.management: no readout");

  Canvas background(PM_W, PM_H);
  paint_pm_plate(background.cr(), pm);
  // The plate goes in as 0x1000, the four knob pictures as 0x2000 to 0x2003 in PM_MODES order, and
  // the hold light as 0x2100 off and 0x2101 on.
  add(drawn, 0x1000, background.finish());
  for (int mode = 0; mode < 4; ++mode) {
    add(drawn, 0x2000 + static_cast<std::uint32_t>(mode),
        over_plate(
            114, 97, pm.knob_at, [&](cairo_t* cr) { paint_pm_plate(cr, pm); },
            [&](cairo_t* cr) { knob(cr, pm.knob, PM_MODE_ANGLE[mode]); }));
  }
  add(drawn, 0x2100, hold_light(false));
  add(drawn, 0x2101, hold_light(true));
}

void draw_starters(const Module& module, Drawn& drawn) {
  const GaugeHeader& gauge = module.gauge("starters");
  StartPanel st{};
  st.knob_at = module.element_with_bitmap(gauge, 0x2600).position;
  // The knob centre is a fixed offset from its picture's top left, inside the 105 by 95 picture
  // cut below.
  st.knob = {st.knob_at.x + 52.0, st.knob_at.y + 47.0, 21};
  bool first = true;
  for (Element* element : module.elements(gauge)) {
    if (element->kind == ICON && element->bitmap_id == 0x2700) {
      (first ? st.start_1 : st.start_2) = element->position;
      first = false;
    }
  }
  st.brake_switch = module.element_with_bitmap(gauge, 0x2810).position;
  st.prop_brk = module.element_with_bitmap(gauge, 0x2820).position;
  st.ready = module.element_with_bitmap(gauge, 0x2830).position;
  st.unlock = module.element_with_bitmap(gauge, 0x2840).position;

  Canvas background(ST_W, ST_H);
  paint_start_plate(background.cr(), st);
  add(drawn, 0x2500, background.finish());
  // Six knob pictures, 0x2600 to 0x2605, in START_POSITIONS order, each with the plate beneath it.
  for (int position = 0; position < 6; ++position) {
    add(drawn, 0x2600 + static_cast<std::uint32_t>(position),
        over_plate(
            105, 95, st.knob_at, [&](cairo_t* cr) { paint_start_plate(cr, st); },
            [&](cairo_t* cr) { knob(cr, st.knob, start_angle(position)); }));
  }
  // Button states 0 to 2 become 0x2700 to 0x2702; below, the brake switch is 0x2810 down (OFF) and
  // 0x2811 up (ON), and the lit lamps use the ids whose element positions placed their unlit
  // housings.
  for (int state = 0; state < 3; ++state) add(drawn, 0x2700 + static_cast<std::uint32_t>(state), start_button(state));
  add(drawn, 0x2810, brake_switch(false));
  add(drawn, 0x2811, brake_switch(true));
  add(drawn, 0x2820, light(71, 33, "PROP BRK", colour::LIT_BLUE));
  add(drawn, 0x2830, light(71, 16, "READY", colour::LIT_GREEN));
  add(drawn, 0x2840, light(71, 16, "UNLOCK", colour::LIT_RED));
}

}  // namespace artwork::engine
