// The engine module's pictures, one file a job (engine_dials.cpp,
// engine_selector_panels.cpp, engine_throttle.cpp; engine_artwork.cpp runs
// them in order), and the geometry they share: angles clockwise from up, as
// the dials and the selector knobs are marked, and the mouse areas a picture
// has to agree with.
#pragma once

#include <cmath>
#include <numbers>
#include <vector>

#include "artwork.h"

namespace artwork::engine {

inline constexpr double PI = std::numbers::pi;

// A point at radius r along the clockwise-from-up angle a.
struct Polar {
  double x, y;
  Polar(double cx, double cy, double a, double r) : x(cx + r * std::sin(a)), y(cy - r * std::cos(a)) {}
};

// The child mouse areas of a gauge, in gauge pixels (children of the
// gauge-wide parent or of nested parents).
std::vector<PixBox> child_areas(const GaugeHeader& gauge);

// Torque and propeller-speed dials: cases, faces, needles, markers.
void draw_dials(const Module& module, Drawn& drawn);
// The power-management panel: plate, mode selector, hold light.
void draw_power_management(const Module& module, Drawn& drawn);
// The engine start panel: plate, selector, buttons, lamps, brake switch.
void draw_starters(const Module& module, Drawn& drawn);
// The throttle quadrant: handles in their three views, stems, travel windows.
void draw_throttle(const Module& module, Drawn& drawn);

}  // namespace artwork::engine
