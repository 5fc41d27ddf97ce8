// Pictures of placed gauges as the host last updated them.
//
// The modules' artwork is not drawn: each gauge is shown as a schematic in
// which every drawn element stands where the gauge puts it — needles as lines
// at the angle the host last turned them to (ElementView::needle_angle), strings as
// their boxes and text in the element's own colours, icons and moving images
// as labelled frames with the picture number or value they show. Hidden
// elements are left out, lit ones are drawn brighter, and mouse areas can be
// outlined.
#pragma once

#include <string>

#include "runtime/panel.h"

namespace panelhost {

struct RenderOptions {
  bool mouse_areas = true;  // outline the child mouse areas
  int scale = 2;            // output pixels per gauge pixel
};

// Writes a PNG picture of the gauge. Throws HostError when the file cannot be written.
void render_gauge_png(const Panel& panel, GaugeId gauge, const std::string& path, const RenderOptions& options = {});

// The angle, in radians clockwise from straight up, at which a needle points
// for a value: interpolated between the angles of the calibration points seen
// from the pivot, and held at the end points outside their range. NaN when
// the needle has no usable calibration.
double needle_angle(const NeedleElement& needle, double value);

}  // namespace panelhost
