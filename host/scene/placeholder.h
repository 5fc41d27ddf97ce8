// The box drawn where a gauge of a missing module would stand (see "Missing
// modules" in panel_scene.h): a dark fill, an amber frame and cross, and the
// gauge's "module!gauge" on it, with "size unknown" under it when the line
// gave no size. Everything is drawn inside `rect` (clipped to it), so the
// picture differs from one without the line only there. The label (written
// as escaped() writes it, whatever bytes the file held) shrinks to
// the box's width, down to a size that still reads, and is cut beyond that.
// Drawn the same in every light: it is the host's mark, not the panel's paint.
#pragma once

#include <cairo.h>

#include <string>

#include "scene/panel_scene.h"

namespace panelhost {

void draw_placeholder(cairo_t* cr, const PanelRect& rect, const std::string& name, bool sized);

}  // namespace panelhost
