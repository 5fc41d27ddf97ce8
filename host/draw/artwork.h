// Drawing placed gauges with their artwork, as the simulator's panel shows
// them.
//
// A gauge is drawn element by element in update order from the module's
// bitmaps, as the host last updated it:
//   - static images at their position (less the element's offset);
//   - needles turned about their position, the needle bitmap's offset pixel
//     (its pivot) on that point, the bitmap pointing along +x from the pivot
//     toward the needle's drawn angle (ElementView::needle_angle);
//   - strings in their box: the background colour fills the box and the text
//     stands in the foreground colour, in a seven-segment face (see below);
//   - icons show bitmap (element bitmap + image number), the image number
//     being the callback's result taken as a whole number;
//   - moving images travel within their window, the companion bitmap N + 1
//     placed at the element's position, and show only over the window's
//     non-black pixels; the window itself is not drawn.
// Pure black (0, 0, 0) pixels of every bitmap are transparent.
//
// Where the gauges leave the drawing to the host, this host does as follows:
//   - FLAG_HIDDEN elements are not drawn (the elements after them are);
//   - the gauges themselves show the lit or the unlit copy of each lit pair
//     (FLAG_LIT); the host draws the panel in an ambient light
//     (runtime/meanings.h): by day every element as it is, lit or not; at
//     dusk and night an element without FLAG_LIT (strings included) keeps
//     only a share of its brightness, and one with FLAG_LIT is backlit: its
//     bright markings glow at full brightness in the panel lights' warm
//     tint while the dark paint around them is dimmed as the rest;
//   - failed systems (Panel::set_failed): elements show what
//     ElementView::shown_value and shown_text give; a dark needle or moving
//     image is not drawn;
//   - an icon's image number that is not a number, negative, not below the
//     icon's image count, or names a bitmap the module lacks draws nothing;
//     so does any element whose bitmap is missing;
//   - a moving image's value outside its range is held at the end of its
//     travel; a range with equal ends does not move the image on that axis;
//   - needle values beyond the calibration table are extrapolated (see
//     needle.h); a needle with no angle yet is not drawn;
//   - a string with a 0 x 0 box or no text draws nothing, and a pure black
//     background (0x000000) is transparent, so strings may share one box and
//     numbers may sit in the gaps of labels drawn over them; the highlight
//     colour is not used;
//   - strings are drawn in the DSEG7 face when the text holds only digits,
//     blanks, '-', '.' and ':', else in DSEG14, which shows letters; the
//     gauges ask for "Quartz", a seven-segment face;
//   - strings are set left-aligned in fixed character cells: the box width
//     divided by the element's maximum number of characters, one character
//     centred in each cell, a blank leaving its cell empty. A string whose
//     position lies in the box of another string of the gauge with more
//     cells (a label whose blanks leave room for it; the nearest such box to
//     its left) takes that label's cells instead, starting at the label's
//     cell that holds its position, so numbers line up with the gaps of their
//     labels and no glyph is drawn over another. A text longer than the
//     element's maximum takes narrower cells that fill its box. The text is
//     sized to 80 % of the box height, smaller when a character would not fit
//     its cell, and set at the top, middle or bottom of the box by the text
//     flags (0x4 vertically centred, 0x8 bottom); the horizontal flags (0x1
//     centred, 0x2 right) are not used, since centring text of varying length
//     would move it off the cells of the label under it;
//   - a gauge is not clipped to its rectangle: artwork placed beyond the root
//     bitmap shows.
#pragma once

#include <cairo.h>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "draw/bitmaps.h"
#include "draw/image_memory.h"
#include "runtime/panel.h"

namespace panelhost {

// How a bitmap's pixels are lit: as they are (by day, and always the masks),
// dimmed to the light's share, or backlit (see above).
enum class Shading : std::uint8_t { PLAIN, DUSK_DIMMED, DUSK_BACKLIT, NIGHT_DIMMED, NIGHT_BACKLIT };
Shading shading_for(AmbientLight light, bool lit);
// One pixel (0x00RRGGBB) as the shading shows it.
std::uint32_t shade_pixel(std::uint32_t rgb, Shading shading);
// Opaque ARGB pixels (alpha 0xFF) of an image, `stride` pixels a row, as
// shade_pixel shows them; transparent ones (0) are left.
void shade_pixels(std::uint32_t* pixels, std::size_t width, std::size_t height, std::size_t stride, Shading shading);

// A module's bitmaps as Cairo surfaces, each converted on first use and kept:
// a bitmap as an ARGB image whose pure black pixels have alpha 0, and as an
// alpha mask that is opaque where the bitmap is not pure black. A panel draws
// only some of its modules' bitmaps, and only those are converted.
//
// Drawn at a scale other than 1, a bitmap is scaled once per scale and the
// copy kept: later frames only copy pixels, they do not filter them again.
// The full-size image a copy is made from is kept only if the bitmap is drawn
// at full size too.
//
// What is made on use is kept under a lock of the artwork's own, so that
// several threads draw with one artwork at once (PanelScene's pictures in one
// light). Two artworks may share their bitmaps (which decode safely on any
// thread), each with copies of its own. A surface handed out stays valid
// while the artwork lives, but for a scaled copy let go when the copies start
// afresh: it lives on until they start afresh once more (4096 copies later),
// long past the drawing call that asked for it.
class Artwork {
 public:
  explicit Artwork(BitmapSet bitmaps);
  explicit Artwork(std::shared_ptr<const BitmapSet> bitmaps);
  ~Artwork();
  Artwork(const Artwork&) = delete;
  Artwork& operator=(const Artwork&) = delete;

  const BitmapSet& bitmaps() const { return *bitmaps_; }
  const std::shared_ptr<const BitmapSet>& shared_bitmaps() const { return bitmaps_; }
  // Whether the module has a bitmap by this number to draw (one of at least
  // a pixel), without making its image.
  bool has(std::uint32_t id) const;
  // Null when the module has no bitmap by this number.
  cairo_surface_t* image(std::uint32_t id, Shading shading = Shading::PLAIN) const;
  cairo_surface_t* mask(std::uint32_t id) const;

  // The image (or mask) scaled by (scale_x, scale_y) output pixels per bitmap
  // pixel, made on first use and kept; `pad` lets the edge pixels run to the
  // copy's border instead of fading (backgrounds). Null without the bitmap,
  // and when the copy would be larger than 4096 x 4096 pixels. After 4096
  // copies the next one starts them afresh.
  cairo_surface_t* scaled_image(std::uint32_t id, double scale_x, double scale_y, bool pad = false,
                                Shading shading = Shading::PLAIN) const;
  cairo_surface_t* scaled_mask(std::uint32_t id, double scale_x, double scale_y) const;
  // Scaled copies made so far.
  std::size_t scaled_count() const;

 private:
  struct Surfaces {
    cairo_surface_t* image = nullptr;
    cairo_surface_t* mask = nullptr;
  };
  enum class Kind { IMAGE, PADDED_IMAGE, MASK };
  using ScaledKey = std::tuple<std::uint32_t, double, double, Kind, Shading>;
  cairo_surface_t* scaled(std::uint32_t id, double scale_x, double scale_y, Kind kind, Shading shading) const;
  cairo_surface_t* surface(std::uint32_t id, bool as_mask, Shading shading) const;

  std::shared_ptr<const BitmapSet> bitmaps_;
  mutable std::map<std::pair<std::uint32_t, Shading>, Surfaces> surfaces_;
  mutable std::map<ScaledKey, cairo_surface_t*> scaled_;
  // The copies let go when they last started afresh, kept for drawings that
  // may still hold them.
  mutable std::vector<cairo_surface_t*> retired_;
  // Over surfaces_, scaled_ and retired_; what is made is made outside it.
  mutable std::mutex made_;
  // Over passing_, while an image made only to be scaled lies in it.
  mutable std::mutex passing_mutex_;
  // Where images made only to be scaled lie, one at a time.
  mutable ImageMemory passing_;
};

// Paints bitmap `id` of the artwork with its top-left corner at user-space
// (x, y) of the context, pure black left out. Where the context maps user
// space to the surface by a scale other than 1 without turning it, the
// artwork's scaled copy is laid at the nearest whole output pixel; otherwise
// the bitmap is painted through the context's transformation. `pad` as for
// Artwork::scaled_image. Nothing when the artwork lacks the bitmap.
void paint_bitmap(cairo_t* cr, const Artwork& artwork, std::uint32_t id, double x, double y, bool pad = false,
                  Shading shading = Shading::PLAIN);

// The gauge's own size in pixels: the size of its first root element's
// bitmap. Throws HostError when the artwork lacks that bitmap.
std::pair<int, int> gauge_pixel_size(const Panel& panel, GaugeId gauge, const Artwork& artwork);

// Finds and opens the faces strings are drawn in, ahead of the first string:
// the system's font configuration is read once a process, some 8 ms, which
// would otherwise fall on the first drawing. Any thread, any time.
void load_string_faces();

// Draws the gauge with its top-left corner at the context's origin, scaled by
// scale_x and scale_y (output pixels per gauge pixel). The context's state is
// left as it was.
// `light` is the ambient light (above).
void draw_gauge(cairo_t* cr, const Panel& panel, GaugeId gauge, const Artwork& artwork, double scale_x = 1.0,
                double scale_y = 1.0, AmbientLight light = AmbientLight::DAY);
// The same from a gauge's element views as Panel::elements gives them (or a
// copy of them taken earlier).
void draw_gauge(cairo_t* cr, const std::vector<ElementView>& views, const Artwork& artwork, double scale_x = 1.0,
                double scale_y = 1.0, AmbientLight light = AmbientLight::DAY);

// Writes a PNG of the gauge at its own size times `scale`. Throws HostError
// when the file cannot be written or the artwork lacks the root bitmap.
void write_gauge_png(const Panel& panel, GaugeId gauge, const Artwork& artwork, const std::string& path,
                     double scale = 1.0, AmbientLight light = AmbientLight::DAY);

// Writes a Cairo surface as PNG, creating the folder; throws HostError.
void write_png(cairo_surface_t* surface, const std::filesystem::path& path);

}  // namespace panelhost
