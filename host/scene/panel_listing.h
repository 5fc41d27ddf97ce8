// A panel's gauges as `panelhost inspect PANEL.cfg` lists them: the picture's
// size, then one row per gauge line in drawing order (windows by number, each
// window's lines in file order) with its window, line, module!gauge and
// rectangle in picture pixels; a placeholder (a gauge of a missing module,
// panel_scene.h) is marked as one, with "size unknown" when its line gave no
// size. A hidden window's gauges are listed with "hidden". Names are
// written as escaped() writes them, so a row stays one line.
//
//   panel: 1024 x 768 pixels, 1 window, 2 gauges, 1 placeholder
//   window  line  gauge                        x      y  width  height
//   0          8  engine_panel!torque1        16     12    200     200
//   0          9  weather!radar              300     40    100     100  placeholder, size unknown
#pragma once

#include <string>

#include "scene/panel_scene.h"

namespace panelhost {

std::string format_panel_listing(const PanelScene& scene);

}  // namespace panelhost
