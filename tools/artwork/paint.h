// Drawing helpers and the colours the whole cockpit shares, so that every
// gauge looks like part of one panel.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>

namespace artwork {

namespace colour {
inline constexpr std::uint32_t PLATE = 0x3A3D41;       // panel paint
inline constexpr std::uint32_t PLATE_EDGE = 0x575B60;  // lit edge of a plate
inline constexpr std::uint32_t PLATE_SHADOW = 0x25272A;
inline constexpr std::uint32_t LABEL = 0xECECEC;  // engraved white labels
inline constexpr std::uint32_t FACE = 0x18191B;   // dial faces
inline constexpr std::uint32_t SCALE = 0xF2F2F2;  // ticks and numbers
inline constexpr std::uint32_t BEZEL = 0x2B2D30;
inline constexpr std::uint32_t WINDOW = 0x0A0A0A;      // readout windows
inline constexpr std::uint32_t CAP = 0x222427;         // lamp and button caps
inline constexpr std::uint32_t LEGEND_OFF = 0x70747A;  // legend of an unlit lamp
inline constexpr std::uint32_t LIT_GREEN = 0x46FF7A;
inline constexpr std::uint32_t LIT_WHITE = 0xF8F8F0;
inline constexpr std::uint32_t LIT_AMBER = 0xFFB020;
inline constexpr std::uint32_t LIT_BLUE = 0x4AA8FF;
inline constexpr std::uint32_t LIT_RED = 0xFF3A30;
inline constexpr std::uint32_t ORANGE = 0xFF8A1C;  // target marker
}  // namespace colour

void set_colour(cairo_t* cr, std::uint32_t rgb);
// Fills the current path in `fill` and strokes its outline in `outline`,
// `width` pixels wide; the path is used up.
void fill_and_outline(cairo_t* cr, std::uint32_t fill, std::uint32_t outline, double width);

enum class Align { LEFT, CENTRE, RIGHT };

struct TextStyle {
  double size = 10;
  std::uint32_t colour = colour::LABEL;
  Align align = Align::CENTRE;
  bool bold = true;
  double width_factor = 1.0;  // below 1 narrows the letters
};

// One line of text whose ink is centred vertically on y; x is its left end,
// centre or right end by the alignment.
void text(cairo_t* cr, const std::string& line, double x, double y, const TextStyle& style);
// Lines separated by '\n', stacked about y.
void text_lines(cairo_t* cr, const std::string& lines, double x, double y, const TextStyle& style, double spacing);

void rounded_rect(cairo_t* cr, double x, double y, double w, double h, double r);
// A flat-head screw of radius r.
void screw(cairo_t* cr, double x, double y, double r);
// A painted plate covering the whole w x h picture, with a lit top-left edge
// and screws in the corners.
void plate(cairo_t* cr, double w, double h, bool screws);
// A recess in a plate (a darker box with a shadowed top-left edge).
void recess(cairo_t* cr, double x, double y, double w, double h, std::uint32_t fill);

}  // namespace artwork
