// The throttle quadrant: power and condition handles in their three views,
// stems, the flaps handle, the left lever, the T-handle, and the travel
// windows the host moves them in.
#include <algorithm>

#include "engine_drawing.h"
#include "paint.h"

namespace artwork::engine {
namespace {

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
  fill_and_outline(cr, 0xF4F4F2, 0x8A8E93, 1);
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

}  // namespace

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

}  // namespace artwork::engine
