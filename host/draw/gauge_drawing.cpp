// Placed gauges drawn element by element with their artwork: images,
// needles turned about their pivots, icons, moving images in their windows
// (strings: string_drawing.cpp); at an output scale other than 1 from the
// artwork's scaled copies laid at whole output pixels.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>

#include "draw/artwork.h"
#include "draw/png_file.h"
#include "draw/string_drawing.h"

namespace panelhost {

namespace {

// Places a surface with its top-left corner at (x, y) and paints it.
void paint_at(cairo_t* cr, cairo_surface_t* surface, double x, double y) {
  cairo_set_source_surface(cr, surface, x, y);
  cairo_paint(cr);
}

// How the context maps user space to output pixels when it only scales (by
// other than 1) and moves: then scaled copies of the artwork can be laid at
// whole output pixels instead of filtering the bitmaps every frame.
struct OutputScale {
  bool scaled = false;
  double x_scale = 1.0;
  double y_scale = 1.0;
  double x0 = 0.0;
  double y0 = 0.0;

  explicit OutputScale(cairo_t* cr) {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    scaled = m.xy == 0.0 && m.yx == 0.0 && m.xx > 0.0 && m.yy > 0.0 && std::isfinite(m.xx) && std::isfinite(m.yy) &&
             (m.xx != 1.0 || m.yy != 1.0);
    x_scale = m.xx;
    y_scale = m.yy;
    x0 = m.x0;
    y0 = m.y0;
  }
  // The output pixel a user-space point falls on, to the nearest whole one.
  double out_x(double x) const { return std::floor(x0 + x * x_scale + 0.5); }
  double out_y(double y) const { return std::floor(y0 + y * y_scale + 0.5); }
};

// Lays a scaled copy at an output pixel (the context's matrix set aside).
void paint_unscaled(cairo_t* cr, cairo_surface_t* surface, double out_x, double out_y) {
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_set_source_surface(cr, surface, out_x, out_y);
  cairo_paint(cr);
  cairo_restore(cr);
}

void draw_static(cairo_t* cr, const Element& element, const Artwork& artwork, Shading shading) {
  paint_bitmap(cr, artwork, element.bitmap_id, element.position.x - element.offset.x,
               element.position.y - element.offset.y, false, shading);
}

void draw_needle(cairo_t* cr, const ElementView& view, const Artwork& artwork, Shading shading) {
  const Element& element = *view.element;
  if (!artwork.has(element.bitmap_id) || std::isnan(view.needle_angle) || view.dark()) return;
  const OutputScale out(cr);
  cairo_surface_t* scaled = out.scaled && out.x_scale == out.y_scale
                                ? artwork.scaled_image(element.bitmap_id, out.x_scale, out.y_scale, false, shading)
                                : nullptr;
  if (scaled != nullptr) {
    // Turned about its pivot at output pixels, from the copy scaled once.
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_translate(cr, out.x0 + element.position.x * out.x_scale, out.y0 + element.position.y * out.y_scale);
    cairo_rotate(cr, view.needle_angle - std::numbers::pi / 2);
    paint_at(cr, scaled, -element.offset.x * out.x_scale, -element.offset.y * out.y_scale);
    cairo_restore(cr);
    return;
  }
  cairo_save(cr);
  cairo_translate(cr, element.position.x, element.position.y);
  // The bitmap points along +x, which is a quarter turn clockwise from up.
  cairo_rotate(cr, view.needle_angle - std::numbers::pi / 2);
  paint_at(cr, artwork.image(element.bitmap_id, shading), -element.offset.x, -element.offset.y);
  cairo_restore(cr);
}

void draw_icon(cairo_t* cr, const ElementView& view, const Artwork& artwork, Shading shading) {
  const Element& element = *view.element;
  const auto* icon = element_as<IconElement>(view.element);
  const double number = std::trunc(view.shown_value());
  if (!(number >= 0.0) || number > 0xFFFF) return;
  if (icon->image_count > 0 && number >= icon->image_count) return;
  const std::uint32_t id = element.bitmap_id + static_cast<std::uint32_t>(number);
  paint_bitmap(cr, artwork, id, element.position.x - element.offset.x, element.position.y - element.offset.y, false,
               shading);
}

// Where along its travel (0 = start, 1 = end) a moving image stands.
double travel(double value, double start, double end) {
  if (start == end || std::isnan(value)) return 0.0;
  return std::clamp((value - start) / (end - start), 0.0, 1.0);
}

void draw_moving(cairo_t* cr, const ElementView& view, const Artwork& artwork, Shading shading) {
  const Element& element = *view.element;
  const auto* moving = element_as<MovingImageElement>(view.element);
  if (!artwork.has(element.bitmap_id) || !artwork.has(element.bitmap_id + 1) || view.dark()) return;
  const auto picture = artwork.bitmaps().size(element.bitmap_id);
  const auto window = artwork.bitmaps().size(element.bitmap_id + 1);
  const double window_x = element.position.x - element.offset.x;
  const double window_y = element.position.y - element.offset.y;
  // Start of travel: the image's top (left) edge on the window's; end: its
  // bottom (right) edge on the window's.
  const double x =
      window_x + travel(view.shown_value(), moving->x_min, moving->x_max) * (window->first - picture->first);
  const double y =
      window_y + travel(view.shown_value_y(), moving->y_min, moving->y_max) * (window->second - picture->second);
  const OutputScale out(cr);
  cairo_surface_t* scaled =
      out.scaled ? artwork.scaled_image(element.bitmap_id, out.x_scale, out.y_scale, false, shading) : nullptr;
  if (scaled != nullptr) cairo_surface_reference(scaled);  // kept should the mask's copy start the cache afresh
  cairo_surface_t* scaled_window =
      scaled != nullptr ? artwork.scaled_mask(element.bitmap_id + 1, out.x_scale, out.y_scale) : nullptr;
  if (scaled_window != nullptr) {
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_set_source_surface(cr, scaled, out.out_x(x), out.out_y(y));
    cairo_mask_surface(cr, scaled_window, out.out_x(window_x), out.out_y(window_y));
    cairo_restore(cr);
  }
  cairo_surface_destroy(scaled);  // the reference taken above (null is ignored)
  if (scaled_window != nullptr) return;
  cairo_set_source_surface(cr, artwork.image(element.bitmap_id, shading), x, y);
  cairo_mask_surface(cr, artwork.mask(element.bitmap_id + 1), window_x, window_y);
}

}  // namespace

void paint_bitmap(cairo_t* cr, const Artwork& artwork, std::uint32_t id, double x, double y, bool pad,
                  Shading shading) {
  if (!artwork.has(id)) return;
  const OutputScale out(cr);
  if (out.scaled) {
    if (cairo_surface_t* scaled = artwork.scaled_image(id, out.x_scale, out.y_scale, pad, shading)) {
      paint_unscaled(cr, scaled, out.out_x(x), out.out_y(y));
      return;
    }
  }
  cairo_set_source_surface(cr, artwork.image(id, shading), x, y);
  if (pad) cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_paint(cr);
}

std::pair<int, int> gauge_pixel_size(const Panel& panel, GaugeId gauge, const Artwork& artwork) {
  GaugeHeader* header = panel.header(gauge);
  const auto& views = panel.elements(gauge);
  const std::string name = header->name != nullptr ? header->name : "?";
  if (views.empty()) throw HostError("gauge '" + name + "' has no elements to take its size from");
  const std::uint32_t root = views.front().element->bitmap_id;
  const auto size = artwork.bitmaps().size(root);
  if (!size) {
    char id[16];
    std::snprintf(id, sizeof id, "0x%X", root);
    throw HostError("the artwork " + artwork.bitmaps().origin + " has no bitmap " + id +
                    " for the background of gauge '" + name + "'");
  }
  return *size;
}

void draw_gauge(cairo_t* cr, const Panel& panel, GaugeId gauge, const Artwork& artwork, double scale_x, double scale_y,
                AmbientLight light) {
  draw_gauge(cr, panel.elements(gauge), artwork, scale_x, scale_y, light);
}

void draw_gauge(cairo_t* cr, const std::vector<ElementView>& views, const Artwork& artwork, double scale_x,
                double scale_y, AmbientLight light) {
  cairo_save(cr);
  cairo_scale(cr, scale_x, scale_y);
  for (const ElementView& view : views) {
    if (view.hidden()) continue;
    const Shading shading = shading_for(light, (view.element->image_flags & FLAG_LIT) != 0);
    switch (view.element->kind) {
      case STATIC_IMAGE:
        draw_static(cr, *view.element, artwork, shading);
        break;
      case NEEDLE:
        draw_needle(cr, view, artwork, shading);
        break;
      case STRING:
        draw_string(cr, view, views, shading);
        break;
      case ICON:
        draw_icon(cr, view, artwork, shading);
        break;
      case MOVING_IMAGE:
        draw_moving(cr, view, artwork, shading);
        break;
    }
  }
  cairo_restore(cr);
}

void write_png(cairo_surface_t* surface, const std::filesystem::path& path) { write_png_file(surface, path); }

void write_gauge_png(const Panel& panel, GaugeId gauge, const Artwork& artwork, const std::string& path, double scale,
                     AmbientLight light) {
  auto [width, height] = gauge_pixel_size(panel, gauge, artwork);
  const int out_width = std::max(1, static_cast<int>(std::lround(width * scale)));
  const int out_height = std::max(1, static_cast<int>(std::lround(height * scale)));
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, out_width, out_height), cairo_surface_destroy);
  std::unique_ptr<cairo_t, decltype(&cairo_destroy)> context(cairo_create(surface.get()), cairo_destroy);
  cairo_set_source_rgb(context.get(), 0, 0, 0);
  cairo_paint(context.get());
  draw_gauge(context.get(), panel, gauge, artwork, scale, scale, light);
  write_png(surface.get(), path);
}

}  // namespace panelhost
