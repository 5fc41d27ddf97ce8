/*
 * Cairo drawing helpers for the panel artwork. plate, recess, screw and text set their own colours
 * and line widths, so callers only build paths or give positions; rounded_rect only adds a path
 * for the caller to fill or stroke. text() saves and restores the context around its font change,
 * while the other helpers draw under whatever transform the caller has set. fill_and_outline is
 * the shared step that uses up the current path.
 */
#include "paint.h"

#include <numbers>
#include <sstream>
#include <vector>

namespace artwork {

void set_colour(cairo_t* cr, std::uint32_t rgb) {
  // 0xRRGGBB is split into channels scaled to 0..1: 0xFF8000 gives 1.0, about 0.502, and 0.
  cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
}

void text(cairo_t* cr, const std::string& line, double x, double y, const TextStyle& style) {
  cairo_save(cr);
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                         style.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_matrix_t font;
  // Only the x scale takes width_factor, so 0.8 gives letters 80% as wide at the same height.
  cairo_matrix_init_scale(&font, style.size * style.width_factor, style.size);
  cairo_set_font_matrix(cr, &font);
  cairo_text_extents_t ink;
  cairo_text_extents(cr, line.c_str(), &ink);
  // Capitals and digits centre on their own ink; a line without ink still advances.
  double left = x - ink.x_bearing;
  // Positions come from the ink extents rather than the advance, so x lands on the visible glyph
  // edge; centred ink 20 wide with bearing 1 at x = 100 starts the pen at 89.
  if (style.align == Align::CENTRE) left = x - ink.x_bearing - ink.width / 2;
  if (style.align == Align::RIGHT) left = x - ink.x_bearing - ink.width;
  // y_bearing is the ink top relative to the baseline, so this puts the ink's middle on y:
  // y_bearing -10 and height 10 give a baseline at y + 5.
  const double baseline = y - (ink.y_bearing + ink.height / 2);
  set_colour(cr, style.colour);
  cairo_move_to(cr, left, baseline);
  cairo_show_text(cr, line.c_str());
  cairo_new_path(cr);  // showing text leaves a current point; start clean
  cairo_restore(cr);
}

void text_lines(cairo_t* cr, const std::string& lines, double x, double y, const TextStyle& style, double spacing) {
  std::vector<std::string> parts;
  std::istringstream in(lines);
  for (std::string part; std::getline(in, part);) parts.push_back(part);
  // The first line is offset so the stack centres on y: three lines with spacing 12 at y = 50 sit
  // at 38, 50 and 62.
  const double first = y - spacing * static_cast<double>(parts.size() - 1) / 2;
  for (std::size_t i = 0; i < parts.size(); ++i) text(cr, parts[i], x, first + spacing * static_cast<double>(i), style);
}

void fill_and_outline(cairo_t* cr, std::uint32_t fill, std::uint32_t outline, double width) {
  set_colour(cr, fill);
  // Preserving keeps the path for the stroke, which then uses it up.
  cairo_fill_preserve(cr);
  set_colour(cr, outline);
  cairo_set_line_width(cr, width);
  cairo_stroke(cr);
}

void rounded_rect(cairo_t* cr, double x, double y, double w, double h, double r) {
  const double pi = std::numbers::pi;
  // A new sub-path avoids a line from any earlier current point to the first arc; the corners go
  // clockwise from the top right, and r should be at most half of w and h so the arcs do not
  // cross.
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -pi / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, pi / 2);
  cairo_arc(cr, x + r, y + h - r, r, pi / 2, pi);
  cairo_arc(cr, x + r, y + r, r, pi, 3 * pi / 2);
  cairo_close_path(cr);
}

void screw(cairo_t* cr, double x, double y, double r) {
  cairo_arc(cr, x, y, r, 0, 2 * std::numbers::pi);
  fill_and_outline(cr, 0x6E7378, 0x1E2022, 1);
  // The slot is stroked in the outline colour that fill_and_outline left set, since no colour is
  // set here.
  cairo_move_to(cr, x - r * 0.7, y - r * 0.7);
  cairo_line_to(cr, x + r * 0.7, y + r * 0.7);
  cairo_set_line_width(cr, 1.2);
  cairo_stroke(cr);
}

void plate(cairo_t* cr, double w, double h, bool screws) {
  set_colour(cr, colour::PLATE);
  cairo_rectangle(cr, 0, 0, w, h);
  cairo_fill(cr);
  cairo_set_line_width(cr, 2);
  set_colour(cr, colour::PLATE_EDGE);
  // Top and left edges are drawn light and the right and bottom in shadow, inset by 1 so the
  // 2-pixel line stays inside the picture.
  cairo_move_to(cr, 1, h - 1);
  cairo_line_to(cr, 1, 1);
  cairo_line_to(cr, w - 1, 1);
  cairo_stroke(cr);
  set_colour(cr, colour::PLATE_SHADOW);
  cairo_move_to(cr, w - 1, 1);
  cairo_line_to(cr, w - 1, h - 1);
  cairo_line_to(cr, 1, h - 1);
  cairo_stroke(cr);
  if (screws) {
    // Screws are centred 8 pixels in from each corner.
    const double r = 3.5, m = 8;
    screw(cr, m, m, r);
    screw(cr, w - m, m, r);
    screw(cr, m, h - m, r);
    screw(cr, w - m, h - m, r);
  }
}

void recess(cairo_t* cr, double x, double y, double w, double h, std::uint32_t fill) {
  set_colour(cr, fill);
  cairo_rectangle(cr, x, y, w, h);
  cairo_fill(cr);
  cairo_set_line_width(cr, 1);
  set_colour(cr, 0x141516);
  // Half-pixel offsets put the 1-pixel lines on pixel centres so they are drawn sharp.
  cairo_move_to(cr, x + 0.5, y + h - 0.5);
  cairo_line_to(cr, x + 0.5, y + 0.5);
  cairo_line_to(cr, x + w - 0.5, y + 0.5);
  cairo_stroke(cr);
  set_colour(cr, 0x62676C);
  cairo_move_to(cr, x + w - 0.5, y + 0.5);
  cairo_line_to(cr, x + w - 0.5, y + h - 0.5);
  cairo_line_to(cr, x + 0.5, y + h - 0.5);
  cairo_stroke(cr);
}

}  // namespace artwork
