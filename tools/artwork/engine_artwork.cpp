// The engine module's pictures: power-management panel, engine start panel,
// torque and propeller-speed dials, throttle quadrant.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "artwork.h"
#include "paint.h"

namespace artwork {
namespace {

constexpr double PI = std::numbers::pi;

// A point at radius r along the clockwise-from-up angle a.
struct Polar {
  double x, y;
  Polar(double cx, double cy, double a, double r) : x(cx + r * std::sin(a)), y(cy - r * std::cos(a)) {}
};

// The child mouse areas of a gauge, in gauge pixels (children of the
// gauge-wide parent or of nested parents).
std::vector<PixBox> child_areas(const GaugeHeader& gauge) {
  std::vector<PixBox> out;
  std::vector<PixBox> parents;
  for (const MouseArea* area = gauge.mouse_areas; area != nullptr && area->kind != AREA_END_LIST; ++area) {
    if (area->kind == AREA_PARENT) {
      PixBox box = area->box;
      if (!parents.empty()) box.x += parents.back().x, box.y += parents.back().y;
      parents.push_back(box);
    } else if (area->kind == AREA_END_PARENT) {
      if (!parents.empty()) parents.pop_back();
    } else if (area->kind == AREA_CHILD) {
      PixBox box = area->box;
      if (!parents.empty()) box.x += parents.back().x, box.y += parents.back().y;
      out.push_back(box);
    }
  }
  return out;
}

// ---------------------------------------------------------------------------
// Dials

struct DialKind {
  const char* gauge;  // whose needles graduate the face
  std::uint32_t case_id, face_id, needle_id;
  const char* title;
  double full_scale;  // needle value that reads 100 %
};

// Torque needles read the torque as a fraction (1.0 = 100 %); propeller
// needles read rpm, 1200 rpm being 100 %.
constexpr double TORQUE_FULL_SCALE = 1.0;
constexpr double PROP_FULL_SCALE = 1200.0;
constexpr double SCALE_TOP_PERCENT = 120.0;

// Radii on every face, in pixels from the pivot. The needle (84 pixels long)
// reaches the inner end of the long ticks; the target and reference markers
// ride outside the scale arc and point in at it.
constexpr double TICK_OUTER = 114;
constexpr double TICK_MAJOR_INNER = 86;
constexpr double TICK_MINOR_INNER = 100;
constexpr double NUMBER_RADIUS = 68;

// A gauge pixel in the picture that the gauge draws at `element`'s place.
PixPoint in_picture(const Element& element, PixPoint point) {
  return {point.x - element.position.x + element.offset.x, point.y - element.position.y + element.offset.y};
}

constexpr int FACE_W = 357, FACE_H = 362;

// The round face is as large as its picture allows about the pivot.
double face_radius(const Module& module, const DialKind& kind) {
  const GaugeHeader& gauge = module.gauge(kind.gauge);
  const PixPoint p =
      in_picture(module.element_with_bitmap(gauge, kind.face_id), DialGeometry::of_gauge(module, gauge).pivot());
  return std::min({p.x, p.y, FACE_W - 1 - p.x, FACE_H - 1 - p.y}) - 2.0;
}

Image dial_face(const Module& module, const DialKind& kind, const std::string& title) {
  const int w = FACE_W, h = FACE_H;
  const GaugeHeader& gauge = module.gauge(kind.gauge);
  const DialGeometry dial = DialGeometry::of_gauge(module, gauge);
  const PixPoint p = in_picture(module.element_with_bitmap(gauge, kind.face_id), dial.pivot());
  const double cx = p.x, cy = p.y;
  const double radius = face_radius(module, kind);
  Canvas canvas(w, h);
  cairo_t* cr = canvas.cr();

  cairo_arc(cr, cx, cy, radius, 0, 2 * PI);
  set_colour(cr, colour::FACE);
  cairo_fill(cr);
  cairo_arc(cr, cx, cy, radius - 1.5, 0, 2 * PI);
  set_colour(cr, 0x4A4E53);
  cairo_set_line_width(cr, 3);
  cairo_stroke(cr);

  auto angle_of_percent = [&](double percent) { return dial.angle_at(percent / 100.0 * kind.full_scale); };

  // Scale arc from 0 to 120 %.
  const int arc_steps = 240;
  cairo_set_line_width(cr, 2.5);
  set_colour(cr, colour::SCALE);
  for (int i = 0; i <= arc_steps; ++i) {
    const Polar point(cx, cy, angle_of_percent(SCALE_TOP_PERCENT * i / arc_steps), TICK_OUTER);
    if (i == 0)
      cairo_move_to(cr, point.x, point.y);
    else
      cairo_line_to(cr, point.x, point.y);
  }
  cairo_stroke(cr);

  // Ticks every 5 %, long ones every 10 %, numbers every 20 %.
  for (int percent = 0; percent <= SCALE_TOP_PERCENT; percent += 5) {
    const double a = angle_of_percent(percent);
    const bool major = percent % 10 == 0;
    const Polar inner(cx, cy, a, major ? TICK_MAJOR_INNER : TICK_MINOR_INNER);
    const Polar outer(cx, cy, a, TICK_OUTER);
    cairo_set_line_width(cr, major ? 4 : 2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_move_to(cr, inner.x, inner.y);
    cairo_line_to(cr, outer.x, outer.y);
    cairo_stroke(cr);
    if (percent % 20 == 0) {
      const Polar at(cx, cy, a, NUMBER_RADIUS);
      text(cr, std::to_string(percent), at.x, at.y, {.size = 19, .colour = colour::SCALE, .width_factor = 0.92});
    }
  }

  // Title and unit in the gap below the pivot, readout window with its unit.
  const GaugeHeader& g = gauge;
  for (Element* element : module.elements(g)) {
    if (element->kind != STRING) continue;
    const auto* readout = element_as<StringElement>(element);
    if (readout->box.x <= 0 || readout->box.y <= 0) continue;
    const PixPoint at = in_picture(module.element_with_bitmap(gauge, kind.face_id), element->position);
    const double x = at.x, y = at.y, bw = readout->box.x, bh = readout->box.y;
    set_colour(cr, 0x4A4E53);
    rounded_rect(cr, x - 4, y - 4, bw + 8, bh + 8, 5);
    cairo_fill(cr);
    set_colour(cr, colour::WINDOW);
    cairo_rectangle(cr, x, y, bw, bh);
    cairo_fill(cr);
    text(cr, "%", x + bw + 14, y + bh / 2, {.size = 16, .colour = colour::SCALE});
    text(cr, title, cx, y - 22, {.size = 15, .colour = colour::SCALE});
  }

  // Hub.
  cairo_arc(cr, cx, cy, 13, 0, 2 * PI);
  set_colour(cr, 0x3C3F43);
  cairo_fill_preserve(cr);
  set_colour(cr, 0x6A6F75);
  cairo_set_line_width(cr, 2);
  cairo_stroke(cr);
  return canvas.finish();
}

// The square case round the dial: bezel ring about the pivot, screws, and on
// the torque dials the reference-marker knob between its two arrow areas.
Image dial_case(const Module& module, const DialKind& kind, int w, int h, bool marker_knob) {
  const GaugeHeader& gauge = module.gauge(kind.gauge);
  const DialGeometry dial = DialGeometry::of_gauge(module, gauge);
  const Element& root = module.element_with_bitmap(gauge, kind.case_id);
  const PixPoint p = in_picture(root, dial.pivot());
  Canvas canvas(w, h);
  cairo_t* cr = canvas.cr();
  rounded_rect(cr, 1, 1, w - 2, h - 2, 30);
  set_colour(cr, colour::BEZEL);
  cairo_fill_preserve(cr);
  set_colour(cr, 0x4B4F54);
  cairo_set_line_width(cr, 2);
  cairo_stroke(cr);
  const double ring = face_radius(module, kind) + 5;
  cairo_arc(cr, p.x, p.y, ring, 0, 2 * PI);
  set_colour(cr, 0x111213);
  cairo_fill_preserve(cr);
  set_colour(cr, 0x6A6F75);
  cairo_set_line_width(cr, 7);
  cairo_stroke(cr);
  for (double sx : {22.0, w - 22.0}) {
    for (double sy : {22.0, h - 22.0}) screw(cr, sx, sy, 7);
  }
  if (marker_knob) {
    const auto areas = child_areas(gauge);
    if (areas.size() != 2) throw std::runtime_error(std::string(kind.gauge) + ": expected the two marker areas");
    // The knob sits where the lower and the raise areas meet.
    const double left = std::min(areas[0].x, areas[1].x) - root.position.x;
    const double right = std::max(areas[0].x + areas[0].width, areas[1].x + areas[1].width) - root.position.x;
    const double top = std::min(areas[0].y, areas[1].y) - root.position.y;
    const double bottom = std::max(areas[0].y + areas[0].height, areas[1].y + areas[1].height) - root.position.y;
    const double kx = (left + right) / 2, ky = (top + bottom) / 2;
    const double kr = std::min(18.0, (bottom - top) / 2 - 6);
    for (int rib = 0; rib < 20; ++rib) {
      const Polar a(kx, ky, rib * PI / 10, kr + 2);
      cairo_arc(cr, a.x, a.y, 2.2, 0, 2 * PI);
      set_colour(cr, 0x1A1B1D);
      cairo_fill(cr);
    }
    cairo_arc(cr, kx, ky, kr, 0, 2 * PI);
    set_colour(cr, 0x2A2C2F);
    cairo_fill_preserve(cr);
    set_colour(cr, 0x70757B);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    cairo_move_to(cr, kx, ky - kr + 3);
    cairo_line_to(cr, kx, ky - kr + 12);
    set_colour(cr, colour::LIT_WHITE);
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
    // Arrows: lower the reference marker on the left, raise it on the right.
    set_colour(cr, colour::LABEL);
    const double ax = kr + 14;
    cairo_move_to(cr, kx - ax - 8, ky);
    cairo_line_to(cr, kx - ax + 4, ky - 8);
    cairo_line_to(cr, kx - ax + 4, ky + 8);
    cairo_close_path(cr);
    cairo_move_to(cr, kx + ax + 8, ky);
    cairo_line_to(cr, kx + ax - 4, ky - 8);
    cairo_line_to(cr, kx + ax - 4, ky + 8);
    cairo_close_path(cr);
    cairo_fill(cr);
    text(cr, "REF", kx, top - 2, {.size = 11, .colour = colour::LABEL});
  }
  return canvas.finish();
}

// Needle pictures point to the right from the pivot pixel (the element's
// offset); the host turns them about it.
Image dial_needle(int w, int h, PixPoint origin) {
  Canvas canvas(w, h);
  cairo_t* cr = canvas.cr();
  const double y = origin.y + 0.5;
  const double x0 = origin.x, tip = w - 2.0;
  cairo_move_to(cr, x0, y - 5);
  cairo_line_to(cr, tip - 10, y - 2.5);
  cairo_line_to(cr, tip, y);
  cairo_line_to(cr, tip - 10, y + 2.5);
  cairo_line_to(cr, x0, y + 5);
  cairo_close_path(cr);
  set_colour(cr, colour::LIT_WHITE);
  cairo_fill_preserve(cr);
  set_colour(cr, 0x5A5E63);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  return canvas.finish();
}

// The orange triangle of the target marker, its point turned toward the scale.
Image target_marker(int w, int h, PixPoint origin) {
  Canvas canvas(w, h);
  cairo_t* cr = canvas.cr();
  const double y = origin.y + 0.5;
  cairo_move_to(cr, TICK_OUTER + 3, y);
  cairo_line_to(cr, w - 3.0, y - 12);
  cairo_line_to(cr, w - 3.0, y + 12);
  cairo_close_path(cr);
  set_colour(cr, colour::ORANGE);
  cairo_fill_preserve(cr);
  set_colour(cr, 0x7A3A00);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  return canvas.finish();
}

// The white open chevron of the pilot's reference marker.
Image reference_marker(int w, int h, PixPoint origin) {
  Canvas canvas(w, h);
  cairo_t* cr = canvas.cr();
  const double y = origin.y + 0.5;
  cairo_move_to(cr, w - 4.0, y - 15);
  cairo_line_to(cr, TICK_OUTER + 6, y);
  cairo_line_to(cr, w - 4.0, y + 15);
  set_colour(cr, colour::LIT_WHITE);
  cairo_set_line_width(cr, 4);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
  cairo_stroke(cr);
  return canvas.finish();
}

void draw_dials(const Module& module, Drawn& drawn) {
  const DialKind torque1{"torque1", 0x2900, 0x2910, 0x2920, "TORQUE", TORQUE_FULL_SCALE};
  const DialKind torque2{"torque2", 0x3000, 0x3010, 0x3020, "TORQUE", TORQUE_FULL_SCALE};
  const DialKind prop1{"proprpm1", 0x3100, 0x3110, 0x3120, "PROP RPM", PROP_FULL_SCALE};
  const DialKind prop2{"proprpm2", 0x3100, 0x3110, 0x3220, "PROP RPM", PROP_FULL_SCALE};
  for (const DialKind* kind : {&torque1, &torque2}) {
    const GaugeHeader& gauge = module.gauge(kind->gauge);
    const PixPoint origin = module.element_with_bitmap(gauge, kind->needle_id).offset;
    add(drawn, kind->case_id, dial_case(module, *kind, 400, 400, true));
    add(drawn, kind->face_id, dial_face(module, *kind, kind->title));
    add(drawn, kind->needle_id, dial_needle(84, 45, origin));
    add(drawn, kind->needle_id + 0x10, target_marker(150, 45, origin));
    add(drawn, kind->needle_id + 0x20, reference_marker(150, 50, origin));
  }
  // Both propeller dials share the case and the face: their graduations must agree.
  if (!DialGeometry::of_gauge(module, module.gauge("proprpm1"))
           .same_as(DialGeometry::of_gauge(module, module.gauge("proprpm2")))) {
    throw std::runtime_error("proprpm1 and proprpm2 share face 0x3110 but their needles disagree");
  }
  add(drawn, prop1.case_id, dial_case(module, prop1, 400, 400, false));
  add(drawn, prop1.face_id, dial_face(module, prop1, prop1.title));
  for (const DialKind* kind : {&prop1, &prop2}) {
    const PixPoint origin = module.element_with_bitmap(module.gauge(kind->gauge), kind->needle_id).offset;
    add(drawn, kind->needle_id, dial_needle(84, 45, origin));
  }
}

// ---------------------------------------------------------------------------
// Panels with selectors: the knob pictures carry the plate under them, so a
// knob looks the same whether or not the host keys out its black corners.

struct Knob {
  double cx, cy, radius;
};

void knob(cairo_t* cr, const Knob& k, double angle) {
  // Skirt with grip ribs, a darker cap, and a white pointer bar.
  for (int rib = 0; rib < 24; ++rib) {
    const Polar a(k.cx, k.cy, rib * PI / 12, k.radius);
    cairo_arc(cr, a.x, a.y, 2.4, 0, 2 * PI);
    set_colour(cr, 0x141516);
    cairo_fill(cr);
  }
  cairo_arc(cr, k.cx, k.cy, k.radius, 0, 2 * PI);
  set_colour(cr, 0x1E2022);
  cairo_fill_preserve(cr);
  set_colour(cr, 0x676C72);
  cairo_set_line_width(cr, 1.5);
  cairo_stroke(cr);
  cairo_arc(cr, k.cx, k.cy, k.radius * 0.62, 0, 2 * PI);
  set_colour(cr, 0x2E3134);
  cairo_fill(cr);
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
constexpr double PM_MODE_ANGLE[] = {-1.25, -0.42, 0.42, 1.25};  // radians from straight up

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
  const auto* r = pm.readout;
  const double x = r->header.position.x, y = r->header.position.y;
  text(cr, "TARGET TQ %", x + r->box.x / 2.0, y - 11, {.size = 9});
  recess(cr, x - 3, y - 3, r->box.x + 6, r->box.y + 6, colour::WINDOW);
  text(cr, "PEC1", pm.hold_1.x + 25, pm.hold_1.y - 8, {.size = 9.5});
  text(cr, "PEC2", pm.hold_2.x + 25, pm.hold_2.y - 8, {.size = 9.5});
  text(cr, "TQ HOLD", PM_W / 2.0, PM_H - 12, {.size = 8.5, .colour = 0xC8CACD});
}

Image hold_light(bool on) {
  Canvas canvas(50, 50);
  cairo_t* cr = canvas.cr();
  button_cap(cr, 0, 0, 50, 50);
  text(cr, "OFF", 25, 17, {.size = 11, .colour = on ? colour::LEGEND_OFF : 0xB4B8BC});
  text(cr, "ON", 25, 34, {.size = 11, .colour = on ? colour::LIT_GREEN : colour::LEGEND_OFF});
  return canvas.finish();
}

void draw_power_management(const Module& module, Drawn& drawn) {
  const GaugeHeader& gauge = module.gauge("power.management");
  PowerManagement pm{};
  // The knob turns in the middle of its two click halves.
  const auto areas = child_areas(gauge);
  double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
  for (const PixBox& box : areas) {
    if (box.width != 50 || box.height != 80) continue;  // the knob's halves
    left = std::min<double>(left, box.x), right = std::max<double>(right, box.x + box.width);
    top = std::min<double>(top, box.y), bottom = std::max<double>(bottom, box.y + box.height);
  }
  if (left > right) throw std::runtime_error("power.management: knob areas not found");
  pm.knob = {(left + right) / 2, (top + bottom) / 2, 23};
  pm.knob_at = module.element_with_bitmap(gauge, 0x2000).position;
  for (Element* element : module.elements(gauge)) {
    if (element->kind == STRING && element_as<StringElement>(element)->box.x > 0)
      pm.readout = element_as<StringElement>(element);
    if (element->kind == ICON && element->bitmap_id == 0x2100) {
      if (pm.hold_1.y == 0)
        pm.hold_1 = element->position;
      else
        pm.hold_2 = element->position;
    }
  }
  if (pm.readout == nullptr) throw std::runtime_error("power.management: no readout");

  Canvas background(PM_W, PM_H);
  paint_pm_plate(background.cr(), pm);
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
  text_lines(cr, "PROP\nBRAKE", (sx + 37 + st.ready.x) / 2.0, sy + 24, {.size = 7.5}, 9);
  lamp(cr, st.prop_brk.x, st.prop_brk.y, 71, 33, "PROP BRK", 0, false);
  lamp(cr, st.ready.x, st.ready.y, 71, 16, "READY", 0, false);
  lamp(cr, st.unlock.x, st.unlock.y, 71, 16, "UNLOCK", 0, false);
}

Image start_button(int state) {
  Canvas canvas(49, 49);
  cairo_t* cr = canvas.cr();
  button_cap(cr, 0, 0, 49, 49);
  set_colour(cr, 0x121314);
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

Image light(int w, int h, const std::string& legend, std::uint32_t lit) {
  Canvas canvas(w, h);
  lamp(canvas.cr(), 0, 0, w, h, legend, lit, true);
  return canvas.finish();
}

void draw_starters(const Module& module, Drawn& drawn) {
  const GaugeHeader& gauge = module.gauge("starters");
  StartPanel st{};
  st.knob_at = module.element_with_bitmap(gauge, 0x2600).position;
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
  for (int position = 0; position < 6; ++position) {
    add(drawn, 0x2600 + static_cast<std::uint32_t>(position),
        over_plate(
            105, 95, st.knob_at, [&](cairo_t* cr) { paint_start_plate(cr, st); },
            [&](cairo_t* cr) { knob(cr, st.knob, start_angle(position)); }));
  }
  for (int state = 0; state < 3; ++state) add(drawn, 0x2700 + static_cast<std::uint32_t>(state), start_button(state));
  add(drawn, 0x2810, brake_switch(false));
  add(drawn, 0x2811, brake_switch(true));
  add(drawn, 0x2820, light(71, 33, "PROP BRK", colour::LIT_BLUE));
  add(drawn, 0x2830, light(71, 16, "READY", colour::LIT_GREEN));
  add(drawn, 0x2840, light(71, 16, "UNLOCK", colour::LIT_RED));
}

// ---------------------------------------------------------------------------
// Throttle quadrant

// A travel window: near-black where the image may show, pure black in the
// lowest rows where a stem goes down into the pedestal.
Image travel_window(int w, int h, int transparent_rows) {
  Image image(w, h, NEAR_BLACK);
  for (int y = h - transparent_rows; y < h; ++y) {
    for (int x = 0; x < w; ++x) image.at(x, y) = TRANSPARENT;
  }
  return image;
}

// A metal stem centred on x (the handle's middle seen from the stem).
Image stem(int w, int h, double x, double width, std::uint32_t tint) {
  Canvas canvas(w, h);
  cairo_t* cr = canvas.cr();
  cairo_pattern_t* shade = cairo_pattern_create_linear(x - width / 2, 0, x + width / 2, 0);
  const double r = ((tint >> 16) & 0xFF) / 255.0, g = ((tint >> 8) & 0xFF) / 255.0, b = (tint & 0xFF) / 255.0;
  cairo_pattern_add_color_stop_rgb(shade, 0, r * 0.55, g * 0.55, b * 0.55);
  cairo_pattern_add_color_stop_rgb(shade, 0.35, r, g, b);
  cairo_pattern_add_color_stop_rgb(shade, 1, r * 0.45, g * 0.45, b * 0.45);
  cairo_rectangle(cr, x - width / 2, 0, width, h);
  cairo_set_source(cr, shade);
  cairo_fill(cr);
  cairo_pattern_destroy(shade);
  return canvas.finish();
}

// A lever handle seen from above the quadrant: the top of the grip shows
// more as the lever comes back toward the pilot (view 0 low, 2 high).
void grip(cairo_t* cr, double x, double y, double w, double h, int view, std::uint32_t face, std::uint32_t top) {
  const double top_h = 6 + 7 * (2 - view);
  set_colour(cr, top);
  rounded_rect(cr, x, y, w, top_h + 6, 5);
  cairo_fill(cr);
  set_colour(cr, face);
  rounded_rect(cr, x, y + top_h, w, h - top_h, 4);
  cairo_fill(cr);
  set_colour(cr, 0x0E0F10);
  cairo_set_line_width(cr, 1);
  rounded_rect(cr, x + 0.5, y + 0.5, w - 1, h - 1, 5);
  cairo_stroke(cr);
}

Image power_handle(int w, int h, int view, const char* engine) {
  Canvas canvas(w, h);
  cairo_t* cr = canvas.cr();
  grip(cr, 1, 2, w - 2, h - 4, view, 0x2E3135, 0x55595F);
  const double top_h = 6 + 7 * (2 - view);
  text(cr, engine, w / 2.0, 2 + top_h + (h - 4 - top_h) / 2, {.size = 22, .colour = colour::LIT_WHITE});
  return canvas.finish();
}

Image condition_handle(int w, int h, int view, const char* engine) {
  Canvas canvas(w, h);
  cairo_t* cr = canvas.cr();
  text(cr, engine, w / 2.0, 8, {.size = 12, .colour = colour::LIT_WHITE});
  grip(cr, 2, 17, w - 4, h - 19, view, 0x1F5FB8, 0x5E8ED0);
  return canvas.finish();
}

Image flaps_handle(int w, int h, double centre, int view) {
  Canvas canvas(w, h);
  cairo_t* cr = canvas.cr();
  const double bw = 48, x = centre - bw / 2;
  const double top_h = view == 0 ? 22 : 9;
  set_colour(cr, 0xB9BDC2);
  rounded_rect(cr, x, 4, bw, top_h + 6, 4);
  cairo_fill(cr);
  set_colour(cr, 0xF2F3F4);
  rounded_rect(cr, x, 4 + top_h, bw, h - 8 - top_h, 4);
  cairo_fill(cr);
  set_colour(cr, 0x7E8388);
  cairo_set_line_width(cr, 1.5);
  for (int groove = 1; groove <= 3; ++groove) {
    const double gy = 4 + top_h + (h - 8 - top_h) * groove / 4.0;
    cairo_move_to(cr, x + 6, gy);
    cairo_line_to(cr, x + bw - 6, gy);
  }
  cairo_stroke(cr);
  return canvas.finish();
}

Image left_lever(int w, int h) {
  Canvas canvas(w, h);
  cairo_t* cr = canvas.cr();
  // Slanted shaft from the pedestal up to the knob.
  cairo_move_to(cr, 42, h - 1.0);
  cairo_line_to(cr, 22, 18);
  set_colour(cr, 0x8C9298);
  cairo_set_line_width(cr, 7);
  cairo_stroke(cr);
  // Ribbed grip on the upper part of the shaft.
  for (int rib = 0; rib < 7; ++rib) {
    const double t = 0.18 + rib * 0.07;
    const double px = 22 + (42 - 22) * t, py = 18 + (h - 1.0 - 18) * t;
    cairo_move_to(cr, px - 7, py + 1.5);
    cairo_line_to(cr, px + 7, py - 1.5);
    set_colour(cr, 0x2A2C2F);
    cairo_set_line_width(cr, 3.5);
    cairo_stroke(cr);
  }
  cairo_arc(cr, 21, 13, 10, 0, 2 * PI);
  set_colour(cr, 0xF4F4F2);
  cairo_fill_preserve(cr);
  set_colour(cr, 0x8A8E93);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  return canvas.finish();
}

// T-handle: a bar on a shaft with an orange band; the bar sits lower in
// state 0 than in state 1 (pulled).
Image t_handle(int w, int h, bool pulled) {
  Canvas canvas(w, h);
  cairo_t* cr = canvas.cr();
  const double bar_y = pulled ? 6 : 24;
  set_colour(cr, 0x9AA0A6);
  cairo_rectangle(cr, w / 2.0 - 3, bar_y + 6, 6, h - bar_y - 6);
  cairo_fill(cr);
  set_colour(cr, colour::ORANGE);
  cairo_rectangle(cr, w / 2.0 - 4, bar_y + 14, 8, 7);
  cairo_fill(cr);
  set_colour(cr, 0xE6E8EA);
  rounded_rect(cr, 5, bar_y, w - 10, 11, 5);
  cairo_fill_preserve(cr);
  set_colour(cr, 0x5A5E63);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  return canvas.finish();
}

void draw_throttle(const Module& module, Drawn& drawn) {
  const GaugeHeader& gauge = module.gauge("throttle.levers");
  add(drawn, 0x4450, Image(400, 400, TRANSPARENT));

  struct Lever {
    std::uint32_t handles, stem;  // first handle view, stem
    int handle_w, handle_h, stem_window_h, stem_transparent_rows;
    const char* engine;
    bool power;
  };
  const Lever levers[] = {
      {0x4500, 0x4530, 66, 55, 250, 49, "1", true},
      {0x4600, 0x4630, 49, 55, 250, 49, "2", true},
      {0x4750, 0x4780, 41, 65, 210, 42, "1", false},
      {0x4800, 0x4830, 41, 65, 210, 42, "2", false},
  };
  for (const Lever& lever : levers) {
    for (int view = 0; view < 3; ++view) {
      const std::uint32_t id = lever.handles + 0x10 * static_cast<std::uint32_t>(view);
      add(drawn, id,
          lever.power ? power_handle(lever.handle_w, lever.handle_h, view, lever.engine)
                      : condition_handle(lever.handle_w, lever.handle_h, view, lever.engine));
      add(drawn, id + 1, travel_window(lever.handle_w, 300, 0));
    }
    // The stem runs under the middle of the handle.
    const double handle_middle = module.element_with_bitmap(gauge, lever.handles).position.x + lever.handle_w / 2.0;
    const double x = std::clamp(handle_middle - module.element_with_bitmap(gauge, lever.stem).position.x, 7.0, 27.0);
    add(drawn, lever.stem, stem(34, 55, x, 12, 0xC9CED3));
    add(drawn, lever.stem + 1, travel_window(35, lever.stem_window_h, lever.stem_transparent_rows));
  }

  const double flaps_middle = module.element_with_bitmap(gauge, 0x4880).position.x + 23 / 2.0 -
                              module.element_with_bitmap(gauge, 0x4860).position.x;
  add(drawn, 0x4880, stem(23, 51, 11.5, 8, 0x7F93AD));
  add(drawn, 0x4881, travel_window(80, 200, 0));
  add(drawn, 0x4870, flaps_handle(80, 67, flaps_middle, 0));
  add(drawn, 0x4871, travel_window(80, 200, 0));
  add(drawn, 0x4860, flaps_handle(80, 50, flaps_middle, 1));
  add(drawn, 0x4861, travel_window(80, 200, 0));
  add(drawn, 0x4890, left_lever(60, 91));
  add(drawn, 0x4891, travel_window(60, 210, 0));
  add(drawn, 0x4900, t_handle(60, 57, false));
  add(drawn, 0x4901, t_handle(60, 57, true));
}

}  // namespace

void draw_engine_panel(const Module& module, Drawn& drawn) {
  draw_power_management(module, drawn);
  draw_starters(module, drawn);
  draw_dials(module, drawn);
  draw_throttle(module, drawn);
}

}  // namespace artwork
