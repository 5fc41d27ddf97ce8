/*
 * Draws a schematic picture of one gauge on a Cairo RGB24 surface and hands it to write_png_file.
 * render_gauge_png first sizes the picture: an Extent grows from 120 x 120 to cover every
 * element's position, string boxes, needle calibration points and child mouse areas. It then
 * paints a title strip and the face, draws each visible element, and draws all string texts in a
 * second pass so they land over every box. Last, it can outline the mouse areas. needle_angle
 * turns a value into a clockwise angle from straight up, and is used only when the view holds no
 * angle of its own.
 */
#include "draw/render.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <numbers>

#include "draw/png_file.h"

namespace panelhost {

namespace {

constexpr double PI = std::numbers::pi;

// The size only grows: include takes the larger of the current size and the given corner, then
// clamps, so a negative corner leaves 120 and a corner at 5000 gives 2000.
struct Extent {
  int width = 120;
  int height = 120;
  void include(long long x, long long y) {
    // Artwork beyond a few thousand pixels is not a gauge; keep pictures sane.
    width = static_cast<int>(std::clamp<long long>(std::max<long long>(width, x), 0, 2000));
    height = static_cast<int>(std::clamp<long long>(std::max<long long>(height, y), 0, 2000));
  }
};

struct AreaBox {
  PixBox box;
  bool repeat;
  bool drag;
};

// Walks the list until AREA_END_LIST, at most 4096 entries, or none when null, keeping a stack of
// origins. AREA_PARENT pushes its offset added to the current origin, AREA_END_PARENT pops but
// never the root, and each AREA_CHILD becomes a box in gauge coordinates. Example: a parent at
// (10, 20) holding a child at (5, 5) gives a box at (15, 25).
std::vector<AreaBox> child_areas(const MouseArea* areas) {
  std::vector<AreaBox> boxes;
  std::vector<PixPoint> origins{{0, 0}};
  for (std::size_t i = 0; areas != nullptr && i < 4096 && areas[i].kind != AREA_END_LIST; ++i) {
    const MouseArea& area = areas[i];
    PixPoint origin = origins.back();
    if (area.kind == AREA_PARENT) {
      origins.push_back({origin.x + area.box.x, origin.y + area.box.y});
    } else if (area.kind == AREA_END_PARENT) {
      if (origins.size() > 1) origins.pop_back();
    } else if (area.kind == AREA_CHILD) {
      boxes.push_back({{origin.x + area.box.x, origin.y + area.box.y, area.box.width, area.box.height},
                       (area.trigger_flags & TRIGGER_REPEAT) != 0,
                       (area.trigger_flags & TRIGGER_DRAG) != 0});
    }
  }
  return boxes;
}

// Windows colour words keep red in the low byte.
void set_colour(cairo_t* cr, std::uint32_t colour, double alpha = 1.0) {
  cairo_set_source_rgba(cr, (colour & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0, ((colour >> 16) & 0xFF) / 255.0,
                        alpha);
}

void label(cairo_t* cr, double x, double y, const std::string& text, double size) {
  cairo_select_font_face(cr, "DejaVu Sans Mono", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
  cairo_move_to(cr, x, y);
  cairo_show_text(cr, text.c_str());
}

// Upper-case hex with no prefix or padding, e.g. 418 gives "1A2".
std::string hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%X", value);
  return text;
}

// Four significant digits, e.g. 123456 gives "1.235e+05".
std::string short_value(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4g", value);
  return text;
}

}  // namespace

double needle_angle(const NeedleElement& needle, double value) {
  if (needle.calibration == nullptr || needle.calibration_count < 2) return std::nan("");
  const NonlinearityPoint* points = needle.calibration;
  std::uint32_t count = needle.calibration_count;
  // atan2(dx, -dy) measures clockwise from straight up in screen coordinates, where y grows
  // downward: a point above the pivot gives 0, one to its right gives pi/2.
  auto angle_of = [&](const NonlinearityPoint& point) {
    double dx = point.point.x - needle.header.position.x;
    double dy = point.point.y - needle.header.position.y;
    return std::atan2(dx, -dy);
  };
  // The dial sweeps clockwise from each calibration point to the next.
  std::vector<double> angles;
  angles.push_back(angle_of(points[0]));
  for (std::uint32_t i = 1; i < count; ++i) {
    // The step is folded into (0, 2 pi], so the angles only increase; a point at 350 degrees
    // followed by one at 10 degrees gives a step of 20 degrees, and two points at the same angle
    // give a full turn.
    double step = angle_of(points[i]) - angle_of(points[i - 1]);
    while (step <= 0) step += 2 * PI;
    while (step > 2 * PI) step -= 2 * PI;
    angles.push_back(angles.back() + step);
  }
  // Calibrations may run with falling values; before compares in the direction the values run, so
  // one search serves both.
  bool rising = points[count - 1].value >= points[0].value;
  auto before = [&](double a, double b) { return rising ? a <= b : a >= b; };
  // A NaN value, and any value at or before the first point, holds the needle at the first angle.
  if (std::isnan(value) || before(value, points[0].value)) return angles.front();
  for (std::uint32_t i = 1; i < count; ++i) {
    if (before(value, points[i].value)) {
      double span = points[i].value - points[i - 1].value;
      // Two points with equal values jump straight to the later angle. Example: 0 at angle 0 and
      // 100 at pi/2, value 25, gives t = 0.25 and pi/8.
      double t = span == 0 ? 1.0 : (value - points[i - 1].value) / span;
      return angles[i - 1] + t * (angles[i] - angles[i - 1]);
    }
  }
  return angles.back();
}

void render_gauge_png(const Panel& panel, GaugeId gauge, const std::string& path, const RenderOptions& options) {
  GaugeHeader* header = panel.header(gauge);
  const auto& views = panel.elements(gauge);
  std::vector<AreaBox> areas = child_areas(header->mouse_areas);

  Extent extent;
  for (const ElementView& view : views) {
    const Element* element = view.element;
    // Every element, hidden ones included, claims 40 x 30 beyond its position, room for the frames
    // and labels drawn there.
    extent.include(element->position.x + 40LL, element->position.y + 30LL);
    if (element->kind == STRING) {
      const auto* string = element_as<StringElement>(const_cast<Element*>(element));
      extent.include(static_cast<long long>(element->position.x) + string->box.x,
                     static_cast<long long>(element->position.y) + string->box.y);
    } else if (element->kind == NEEDLE) {
      const auto* needle = element_as<NeedleElement>(const_cast<Element*>(element));
      // At most 64 calibration points count, each with a 10-pixel margin around the needle tip.
      for (std::uint32_t i = 0; needle->calibration != nullptr && i < needle->calibration_count && i < 64; ++i) {
        extent.include(needle->calibration[i].point.x + 10LL, needle->calibration[i].point.y + 10LL);
      }
    }
  }
  for (const AreaBox& area : areas) {
    extent.include(static_cast<long long>(area.box.x) + area.box.width,
                   static_cast<long long>(area.box.y) + area.box.height);
  }
  // The surface is the extent times the scale, with the 18-unit title strip on top: 120 x 120 at
  // scale 2 gives 240 x 276 pixels.
  int scale = std::clamp(options.scale, 1, 8);
  int title_height = 18;

  // The context is declared after the surface, so it is destroyed first, and both are released
  // even when write_png_file throws.
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, extent.width * scale, (extent.height + title_height) * scale),
      cairo_surface_destroy);
  std::unique_ptr<cairo_t, decltype(&cairo_destroy)> context(cairo_create(surface.get()), cairo_destroy);
  cairo_t* cr = context.get();
  cairo_scale(cr, scale, scale);

  // Title strip, then the gauge face below it.
  cairo_set_source_rgb(cr, 0.12, 0.12, 0.14);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0.85, 0.85, 0.85);
  label(cr, 4, 13, std::string(header->name) + "  (update " + std::to_string(panel.update_count()) + ")", 11);
  // From here on the gauge's own coordinates apply, below the title strip.
  cairo_translate(cr, 0, title_height);
  cairo_set_source_rgb(cr, 0.2, 0.21, 0.23);
  cairo_rectangle(cr, 0, 0, extent.width, extent.height);
  cairo_fill(cr);

  for (const ElementView& view : views) {
    Element* element = view.element;
    if (view.hidden()) continue;
    bool lit = (element->image_flags & FLAG_LIT) != 0;
    double x = element->position.x;
    double y = element->position.y;
    switch (element->kind) {
      case STATIC_IMAGE:
        // Only images with a depth above zero get their bitmap number as a faint label; the others
        // leave no mark on the face.
        if (view.depth > 0) {
          cairo_set_source_rgba(cr, 0.6, 0.6, 0.65, 0.6);
          label(cr, x + 2, y + 10, hex(element->bitmap_id), 8);
        }
        break;
      case NEEDLE: {
        const auto* needle = element_as<NeedleElement>(element);
        // The angle the host turned the needle to; before any update, the
        // angle its value gives.
        double angle = std::isnan(view.needle_angle) ? needle_angle(*needle, view.value) : view.needle_angle;
        // The needle reaches the first calibration point from the pivot, or 30 units without one.
        double length = 30;
        if (needle->calibration != nullptr && needle->calibration_count > 0) {
          length = std::hypot(needle->calibration[0].point.x - x, needle->calibration[0].point.y - y);
        }
        // With no angle from the host and no usable calibration, the needle points straight up.
        if (std::isnan(angle)) angle = 0;
        cairo_set_line_width(cr, 2.5);
        if (lit) {
          cairo_set_source_rgb(cr, 1.0, 0.85, 0.4);
        } else {
          cairo_set_source_rgb(cr, 0.95, 0.95, 0.95);
        }
        cairo_move_to(cr, x, y);
        // sin and cos follow needle_angle's convention: at angle 0 the tip lies length units above
        // the pivot.
        cairo_line_to(cr, x + length * std::sin(angle), y - length * std::cos(angle));
        cairo_stroke(cr);
        cairo_arc(cr, x, y, 3, 0, 2 * PI);
        cairo_fill(cr);
        break;
      }
      case STRING: {
        // Boxes first; every text is drawn over all boxes below, as labels
        // and the numbers set into their gaps overlap.
        const auto* string = element_as<StringElement>(element);
        if (string->box.x <= 0 || string->box.y <= 0) break;  // never seen
        set_colour(cr, string->background);
        cairo_rectangle(cr, x, y, string->box.x, string->box.y);
        cairo_fill(cr);
        break;
      }
      case ICON: {
        cairo_set_line_width(cr, 1);
        if (lit) {
          cairo_set_source_rgb(cr, 1.0, 0.85, 0.4);
        } else {
          cairo_set_source_rgb(cr, 0.55, 0.75, 0.95);
        }
        cairo_rectangle(cr, x + 0.5, y + 0.5, 36, 20);
        cairo_stroke(cr);
        label(cr, x + 3, y + 9, hex(element->bitmap_id), 7);
        label(cr, x + 3, y + 18, "#" + short_value(view.value), 8);
        break;
      }
      case MOVING_IMAGE: {
        cairo_set_line_width(cr, 1);
        cairo_set_source_rgb(cr, 0.6, 0.95, 0.6);
        cairo_rectangle(cr, x + 0.5, y + 0.5, 36, 20);
        cairo_stroke(cr);
        label(cr, x + 3, y + 9, hex(element->bitmap_id), 7);
        label(cr, x + 3, y + 18, "y " + short_value(view.value_y), 7);
        break;
      }
    }
  }

  for (const ElementView& view : views) {
    const Element* element = view.element;
    if (view.hidden() || element->kind != STRING) continue;
    const auto* string = element_as<StringElement>(const_cast<Element*>(element));
    if (string->box.x <= 0 || string->box.y <= 0) continue;
    set_colour(cr, string->foreground);
    cairo_select_font_face(cr, "DejaVu Sans Mono", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    // The font is 55% of the box height, at most 14, and the text is centred by its advance; the
    // baseline sits 0.35 of the font size below the box middle. A 40 x 20 box gives size 11.
    double size = std::min(string->box.y * 0.55, 14.0);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, view.text.c_str(), &extents);
    cairo_move_to(cr, element->position.x + (string->box.x - extents.x_advance) / 2,
                  element->position.y + (string->box.y + size * 0.7) / 2);
    cairo_show_text(cr, view.text.c_str());
  }

  // Drag areas are green, repeat areas orange and the rest red, drag winning when both flags are
  // set; the dash pattern applies to these outlines only, as nothing is drawn after them.
  if (options.mouse_areas) {
    const double dashes[] = {2.0, 2.0};
    cairo_set_dash(cr, dashes, 2, 0);
    cairo_set_line_width(cr, 0.8);
    for (const AreaBox& area : areas) {
      if (area.drag) {
        cairo_set_source_rgba(cr, 0.4, 1.0, 0.4, 0.8);
      } else if (area.repeat) {
        cairo_set_source_rgba(cr, 1.0, 0.6, 0.2, 0.8);
      } else {
        cairo_set_source_rgba(cr, 1.0, 0.3, 0.3, 0.8);
      }
      // Inset by half a unit and shrunk by one, so each outline stays inside its area.
      cairo_rectangle(cr, area.box.x + 0.5, area.box.y + 0.5, area.box.width - 1, area.box.height - 1);
      cairo_stroke(cr);
    }
  }

  cairo_surface_flush(surface.get());
  write_png_file(surface.get(), path);
}

}  // namespace panelhost
