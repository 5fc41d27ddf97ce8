// The torque and propeller-speed dials: each face graduated from its gauge's
// needles (0 to 120 %), the square case with its bezel, screws and, on the
// torque dials, the reference-marker knob between its two mouse areas; the
// needles and the target and reference markers.
#include <algorithm>
#include <string>

#include "engine_drawing.h"
#include "paint.h"

namespace artwork::engine {
namespace {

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
  fill_and_outline(cr, 0x3C3F43, 0x6A6F75, 2);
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
  fill_and_outline(cr, colour::BEZEL, 0x4B4F54, 2);
  const double ring = face_radius(module, kind) + 5;
  cairo_arc(cr, p.x, p.y, ring, 0, 2 * PI);
  fill_and_outline(cr, 0x111213, 0x6A6F75, 7);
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
    fill_and_outline(cr, 0x2A2C2F, 0x70757B, 2);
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
  fill_and_outline(cr, colour::LIT_WHITE, 0x5A5E63, 1);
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
  fill_and_outline(cr, colour::ORANGE, 0x7A3A00, 1);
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

}  // namespace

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

}  // namespace artwork::engine
