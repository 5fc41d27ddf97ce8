// The default panel's background: a painted cockpit panel with a recess for
// every gauge that panel.cfg places, captions under the engine dials, and the
// throttle pedestal with the lever slots (the quadrant's own background is
// transparent, so the pedestal is the panel's).
#include <algorithm>
#include <fstream>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "artwork.h"
#include "paint.h"

namespace artwork {
namespace {

// One gaugeNN line: module and gauge names split at '!', then x, y, width and height.
struct Placed {
  std::string module, gauge;
  double x, y, w, h;
};

struct PanelWindow {
  int width = 0, height = 0;
  std::vector<Placed> gauges;
};

// Only [Window00] is read; other sections and unmatched lines are ignored, and a later size_mm
// line overwrites an earlier one.
PanelWindow read_main_window(const std::filesystem::path& cfg) {
  std::ifstream in(cfg);
  if (!in) throw std::runtime_error("cannot read " + cfg.string());
  const std::regex section(R"(^\s*\[(.*)\]\s*$)");
  const std::regex size(R"(^\s*size_mm\s*=\s*(\d+)\s*,\s*(\d+)\s*$)");
  // x and y may be negative; width and height take only digits.
  const std::regex gauge(R"(^\s*gauge\d+\s*=\s*([^!]+)!([^,]+),\s*(-?\d+)\s*,\s*(-?\d+)\s*,\s*(\d+)\s*,\s*(\d+)\s*$)");
  PanelWindow window;
  std::string current;
  std::string line;
  std::smatch m;
  while (std::getline(in, line)) {
    // A trailing CR is dropped so CRLF files still match the $-anchored patterns.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (std::regex_match(line, m, section)) {
      current = m[1].str();
    } else if (current == "Window00" && std::regex_match(line, m, size)) {
      window.width = std::stoi(m[1].str());
      window.height = std::stoi(m[2].str());
    } else if (current == "Window00" && std::regex_match(line, m, gauge)) {
      window.gauges.push_back({m[1].str(), m[2].str(), std::stod(m[3].str()), std::stod(m[4].str()),
                               std::stod(m[5].str()), std::stod(m[6].str())});
    }
  }
  // A missing or zero size_mm is reported only after the whole file is read.
  if (window.width <= 0 || window.height <= 0) throw std::runtime_error(cfg.string() + ": [Window00] has no size_mm");
  return window;
}

// Only these four gauge names get a caption; every other name gets an empty one.
std::string caption(const std::string& gauge) {
  if (gauge == "torque1") return "TORQUE 1";
  if (gauge == "torque2") return "TORQUE 2";
  if (gauge == "proprpm1") return "PROP 1";
  if (gauge == "proprpm2") return "PROP 2";
  return "";
}

// The pedestal under the quadrant, in quadrant pixels scaled to the placement.
void pedestal(cairo_t* cr, const Placed& at, const Module& engine) {
  const GaugeHeader& quadrant = engine.gauge("throttle.levers");
  // The 400 x 400 quadrant space is scaled separately in x and y, so it stretches to any
  // placement.
  const double s = at.w / 400.0;
  cairo_save(cr);
  cairo_translate(cr, at.x, at.y);
  cairo_scale(cr, s, at.h / 400.0);
  set_colour(cr, 0x26282B);
  // The pedestal reaches 16 units left of the quadrant's edge.
  rounded_rect(cr, -16, 0, 416, 400, 14);
  cairo_fill(cr);
  set_colour(cr, 0x46494E);
  cairo_set_line_width(cr, 2);
  rounded_rect(cr, -16, 0, 416, 400, 14);
  cairo_stroke(cr);
  // One slot under the middle of each lever's handle.
  struct Slot {
    std::uint32_t handle;
    double width;
  };
  // Each slot centres on the element's x plus half the width listed with it: an element at x 100
  // with width 66 gets a slot centred at 133.
  const Slot slots[] = {{0x4500, 66}, {0x4600, 49}, {0x4750, 41}, {0x4800, 41}, {0x4860, 80}};
  for (const Slot& slot : slots) {
    // element_with_bitmap throws when the quadrant draws nothing from one of these IDs.
    const double x = engine.element_with_bitmap(quadrant, slot.handle).position.x + slot.width / 2;
    // Each slot is 10 wide and runs from y 60 to 340.
    recess(cr, x - 5, 60, 10, 280, 0x0C0D0E);
  }
  const TextStyle label{.size = 12, .colour = 0xC8CACD};
  // POWER sits midway between the first two slot centres; 33 and 24.5 are half of 66 and 49.
  const double power = (engine.element_with_bitmap(quadrant, 0x4500).position.x + 33 +
                        engine.element_with_bitmap(quadrant, 0x4600).position.x + 24.5) /
                       2;
  // CONDITION sits midway between the two lever positions plus 20.5, half of their width 41, which
  // is midway between their slot centres.
  const double condition = (engine.element_with_bitmap(quadrant, 0x4750).position.x +
                            engine.element_with_bitmap(quadrant, 0x4800).position.x) /
                               2 +
                           20.5;
  text(cr, "POWER", power, 18, label);
  text(cr, "CONDITION", condition, 18, label);
  // 40 is half of the 80 listed for this slot.
  text(cr, "FLAPS", engine.element_with_bitmap(quadrant, 0x4860).position.x + 40, 18, label);
  cairo_restore(cr);
}

}  // namespace

Image draw_panel_background(const std::filesystem::path& panel_cfg, const Module& engine_panel) {
  const PanelWindow window = read_main_window(panel_cfg);
  Canvas canvas(window.width, window.height);
  cairo_t* cr = canvas.cr();
  // A vertical gradient, lighter at the top.
  cairo_pattern_t* paint = cairo_pattern_create_linear(0, 0, 0, window.height);
  cairo_pattern_add_color_stop_rgb(paint, 0, 0.22, 0.23, 0.245);
  cairo_pattern_add_color_stop_rgb(paint, 1, 0.17, 0.18, 0.19);
  cairo_rectangle(cr, 0, 0, window.width, window.height);
  cairo_set_source(cr, paint);
  cairo_fill(cr);
  // Destroying the pattern after the fill is fine because the context keeps its own reference
  // while it is the source.
  cairo_pattern_destroy(paint);
  // Glare-shield edge along the top.
  set_colour(cr, 0x141516);
  cairo_rectangle(cr, 0, 0, window.width, 5);
  cairo_fill(cr);
  // Gauges are drawn in file order, so later placements overlap earlier ones.
  for (const Placed& placed : window.gauges) {
    if (placed.gauge == "throttle.levers") {
      pedestal(cr, placed, engine_panel);
      continue;
    }
    // The recess is 3 pixels larger than the gauge on every side.
    recess(cr, placed.x - 3, placed.y - 3, placed.w + 6, placed.h + 6, 0x1C1E20);
    const std::string under = caption(placed.gauge);
    if (!under.empty())
      text(cr, under, placed.x + placed.w / 2, placed.y + placed.h + 11, {.size = 10, .colour = 0xC8CACD});
  }
  return canvas.finish();
}

}  // namespace artwork
