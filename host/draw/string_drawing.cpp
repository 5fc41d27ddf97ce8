// Strings drawn in segment faces: each text in fixed character cells, a
// number over the blanks of its label in the label's cells, sized to the box
// and set at its top, middle or bottom (the rules are in artwork.h).
#include "draw/string_drawing.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace panelhost {

namespace {

// The faces strings are drawn in (Debian's fonts-dseg).
constexpr const char* DIGIT_FACE = "DSEG7 Classic";
constexpr const char* LETTER_FACE = "DSEG14 Classic";
// Share of the box height the digits fill.
constexpr double TEXT_HEIGHT_SHARE = 0.8;

// Windows text-drawing flags (the horizontal ones, 0x1 centred and 0x2
// right, are not used: see artwork.h).
constexpr std::uint32_t TEXT_VCENTRE = 0x4;
constexpr std::uint32_t TEXT_BOTTOM = 0x8;

// A string's colour as the light shows it (Windows colour words keep red in
// the low byte).
void set_text_colour(cairo_t* cr, std::uint32_t colour, Shading shading) {
  if (shading != Shading::PLAIN) {
    // Colour words keep red low, pixels high.
    const std::uint32_t rgb = ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
    const std::uint32_t shaded = shade_pixel(rgb, shading);
    colour = ((shaded >> 16) & 0xFF) | (shaded & 0xFF00) | ((shaded & 0xFF) << 16);
  }
  cairo_set_source_rgb(cr, (colour & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0, ((colour >> 16) & 0xFF) / 255.0);
}

// The faces a string may be drawn in: the segment faces, light and bold.
constexpr const char* FACES[] = {DIGIT_FACE, LETTER_FACE};
constexpr cairo_font_weight_t WEIGHTS[] = {CAIRO_FONT_WEIGHT_NORMAL, CAIRO_FONT_WEIGHT_BOLD};

bool digits_only(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return (c >= '0' && c <= '9') || c == ' ' || c == '-' || c == '.' || c == ':'; });
}

// The character cells a string is set in: `count` cells of `width` pixels
// from `left`.
struct Cells {
  double left = 0;
  double width = 0;
};

double cell_width(const StringElement& string) {
  return string.box.x / static_cast<double>(std::max<std::uint32_t>(string.max_chars, 1));
}

// The label a string sits on: another string of the gauge with more cells
// whose box holds the string's position (the nearest such box to its left).
// A number set over the blanks of its label takes the label's cells, so the
// two line up character by character and never draw over each other.
const StringElement* label_under(const ElementView& view, const std::vector<ElementView>& views) {
  const auto* string = element_as<StringElement>(view.element);
  const double x = view.element->position.x;
  const double y = view.element->position.y;
  const StringElement* label = nullptr;
  for (const ElementView& other : views) {
    if (other.element == view.element || other.element->kind != STRING) continue;
    const auto* candidate = element_as<StringElement>(other.element);
    const double left = other.element->position.x;
    const double top = other.element->position.y;
    if (candidate->max_chars <= string->max_chars || candidate->box.x <= 0 || candidate->box.y <= 0) continue;
    if (x < left || x >= left + candidate->box.x || y < top || y >= top + candidate->box.y) continue;
    if (label == nullptr || left > label->header.position.x) label = candidate;
  }
  return label;
}

Cells cells_of(const ElementView& view, const std::vector<ElementView>& views) {
  const auto* string = element_as<StringElement>(view.element);
  const double x = view.element->position.x;
  if (const StringElement* label = label_under(view, views)) {
    const double width = cell_width(*label);
    const double left = label->header.position.x;
    return {left + std::floor((x - left) / width) * width, width};
  }
  return {x, cell_width(*string)};
}

}  // namespace

void draw_string(cairo_t* cr, const ElementView& view, const std::vector<ElementView>& views, Shading shading) {
  const Element& element = *view.element;
  const auto* string = element_as<StringElement>(view.element);
  const double width = string->box.x;
  const double height = string->box.y;
  const std::string_view text = view.shown_text();
  if (width <= 0 || height <= 0 || text.empty()) return;
  const double left = element.position.x;
  const double top = element.position.y;
  Cells cells = cells_of(view, views);
  const double count = static_cast<double>(text.size());
  // Longer than the element says it can be: narrower cells, all in the box.
  if (cells.left + count * cells.width > left + width + 0.5) cells = {left, width / count};
  cairo_save(cr);
  if ((string->background & 0xFFFFFF) != 0) {
    cairo_save(cr);
    cairo_rectangle(cr, left, top, width, height);
    cairo_clip(cr);
    set_text_colour(cr, string->background, shading);
    cairo_paint(cr);
    cairo_restore(cr);
  }
  const double clip_left = std::min(left, cells.left);
  cairo_rectangle(cr, clip_left, top, std::max(left + width, cells.left + count * cells.width) - clip_left, height);
  cairo_clip(cr);
  cairo_select_font_face(cr, digits_only(text) ? DIGIT_FACE : LETTER_FACE, CAIRO_FONT_SLANT_NORMAL,
                         string->font_weight >= 600 ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  // A digit fills TEXT_HEIGHT_SHARE of the box height, narrowed so that a
  // character fits its cell.
  cairo_set_font_size(cr, 100.0);
  cairo_text_extents_t digit;
  cairo_text_extents(cr, "8", &digit);
  double size = digit.height > 0 ? 100.0 * TEXT_HEIGHT_SHARE * height / digit.height : height;
  if (digit.x_advance > 0) size = std::min(size, 100.0 * cells.width / digit.x_advance);
  cairo_set_font_size(cr, size);
  cairo_text_extents(cr, "8", &digit);
  const std::uint32_t flags = string->draw_text_flags;
  // Baseline: the digits' ink sits at the top, middle or bottom of the box.
  double baseline = top - digit.y_bearing;
  if ((flags & TEXT_VCENTRE) != 0) {
    baseline = top + height / 2 - (digit.y_bearing + digit.height / 2);
  } else if ((flags & TEXT_BOTTOM) != 0) {
    baseline = top + height - (digit.y_bearing + digit.height);
  }
  set_text_colour(cr, string->foreground, shading);
  // One character per cell, each centred in its cell; blanks leave theirs empty.
  char glyph[2] = {0, 0};
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ' ') continue;
    glyph[0] = text[i];
    cairo_text_extents_t extents;
    cairo_text_extents(cr, glyph, &extents);
    cairo_move_to(cr, cells.left + (static_cast<double>(i) + 0.5) * cells.width - extents.x_advance / 2, baseline);
    cairo_show_text(cr, glyph);
  }
  cairo_restore(cr);
}

void load_string_faces() {
  cairo_surface_t* pixel = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_t* cr = cairo_create(pixel);
  for (const char* face : FACES) {
    for (const cairo_font_weight_t weight : WEIGHTS) {
      // Measuring a digit opens the face as draw_string measures it.
      cairo_select_font_face(cr, face, CAIRO_FONT_SLANT_NORMAL, weight);
      cairo_set_font_size(cr, 100.0);
      cairo_text_extents_t digit;
      cairo_text_extents(cr, "8", &digit);
    }
  }
  cairo_destroy(cr);
  cairo_surface_destroy(pixel);
}

}  // namespace panelhost
