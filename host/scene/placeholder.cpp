#include "scene/placeholder.h"

#include <algorithm>

#include "runtime/input_file.h"

namespace panelhost {

namespace {

// Font sizes in picture pixels: the largest a label is drawn at, and the
// smallest it shrinks to before it is cut instead.
constexpr double LABEL_SIZE = 12.0;
constexpr double SMALLEST_LABEL = 6.0;

}  // namespace

void draw_placeholder(cairo_t* cr, const PanelRect& rect, const std::string& name, bool sized) {
  if (!(rect.width > 0 && rect.height > 0)) return;
  // Names come from the file as bytes (a panel written in a Windows code
  // page has names that are not UTF-8), and text that is not UTF-8 puts the
  // context in an error state that draws nothing more: the label is written
  // as messages are, in printable ASCII.
  const std::string label = escaped(name);
  cairo_save(cr);
  cairo_rectangle(cr, rect.x, rect.y, rect.width, rect.height);
  cairo_clip(cr);
  cairo_set_source_rgb(cr, 0.13, 0.13, 0.16);
  cairo_paint(cr);
  // The frame and a cross, amber: no gauge of ours draws this.
  cairo_set_source_rgb(cr, 1.0, 0.62, 0.0);
  cairo_set_line_width(cr, 2.0);
  cairo_rectangle(cr, rect.x + 1, rect.y + 1, rect.width - 2, rect.height - 2);
  cairo_stroke(cr);
  cairo_set_line_width(cr, 1.0);
  cairo_move_to(cr, rect.x, rect.y);
  cairo_line_to(cr, rect.x + rect.width, rect.y + rect.height);
  cairo_move_to(cr, rect.x + rect.width, rect.y);
  cairo_line_to(cr, rect.x, rect.y + rect.height);
  cairo_set_source_rgba(cr, 1.0, 0.62, 0.0, 0.35);
  cairo_stroke(cr);

  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  const char* note = sized ? nullptr : "size unknown";
  double size = std::min(LABEL_SIZE, rect.height / (note != nullptr ? 3.0 : 2.0));
  cairo_set_font_size(cr, size);
  cairo_text_extents_t extents;
  cairo_text_extents(cr, label.c_str(), &extents);
  const double room = rect.width - 8;
  if (extents.x_advance > room && extents.x_advance > 0) {
    size = std::max(SMALLEST_LABEL, size * room / extents.x_advance);
    cairo_set_font_size(cr, size);
  }
  // Centred, on a dark band so it reads over the cross.
  const auto line = [&](const char* text, double baseline) {
    cairo_text_extents_t own;
    cairo_text_extents(cr, text, &own);
    const double x = rect.x + std::max(4.0, (rect.width - own.x_advance) / 2);
    cairo_set_source_rgb(cr, 0.13, 0.13, 0.16);
    cairo_rectangle(cr, x - 2, baseline - size, own.x_advance + 4, size * 1.3);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1.0, 0.85, 0.55);
    cairo_move_to(cr, x, baseline);
    cairo_show_text(cr, text);
  };
  const double middle = rect.y + rect.height / 2;
  if (note != nullptr) {
    line(label.c_str(), middle - size * 0.2);
    line(note, middle + size * 1.1);
  } else {
    line(label.c_str(), middle + size * 0.4);
  }
  cairo_restore(cr);
}

}  // namespace panelhost
