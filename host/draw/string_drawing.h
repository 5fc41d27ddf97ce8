// Strings drawn in segment faces: one character per fixed cell, numbers set
// in the cells of the label under them (the rules are in artwork.h). Private
// to draw/: draw_gauge (artwork.h) is the way in.
#pragma once

#include <cairo.h>

#include <vector>

#include "draw/artwork.h"

namespace panelhost {

// Draws the string element `view` of a gauge whose views are `views` (the
// labels a number may sit on are among them), in user space of the gauge.
void draw_string(cairo_t* cr, const ElementView& view, const std::vector<ElementView>& views, Shading shading);

}  // namespace panelhost
