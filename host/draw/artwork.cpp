#include "draw/artwork.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string_view>
#include <vector>

#include "draw/image_memory.h"
#include "draw/png_file.h"

namespace panelhost {

namespace {

constexpr double PI = std::numbers::pi;

// The faces strings are drawn in (Debian's fonts-dseg).
constexpr const char* DIGIT_FACE = "DSEG7 Classic";
constexpr const char* LETTER_FACE = "DSEG14 Classic";
// Share of the box height the digits fill.
constexpr double TEXT_HEIGHT_SHARE = 0.8;

// Windows text-drawing flags (the horizontal ones, 0x1 centred and 0x2
// right, are not used: see artwork.h).
constexpr std::uint32_t TEXT_VCENTRE = 0x4;
constexpr std::uint32_t TEXT_BOTTOM = 0x8;

// Bitmap `id` of the set (of this size) as an image or a mask. An image is
// decoded straight into the surface and made ARGB there; a mask from a copy
// of the pixels. With `memory` (large enough), the surface lies in it.
cairo_surface_t* make_image(const BitmapSet& bitmaps, std::uint32_t id, int width, int height, bool as_mask,
                            const ImageMemory* memory = nullptr, Shading shading = Shading::PLAIN) {
  const cairo_format_t format = as_mask ? CAIRO_FORMAT_A8 : CAIRO_FORMAT_ARGB32;
  const int row_bytes = cairo_format_stride_for_width(format, width);
  cairo_surface_t* surface =
      memory != nullptr && memory->size() >= static_cast<std::size_t>(row_bytes) * static_cast<std::size_t>(height)
          ? cairo_image_surface_create_for_data(memory->data(), format, width, height, row_bytes)
          : create_image_surface(format, width, height);
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  if (data == nullptr) return surface;  // no memory for it: drawn as nothing
  const auto stride = static_cast<std::size_t>(cairo_image_surface_get_stride(surface));
  const auto w = static_cast<std::size_t>(width);
  const auto h = static_cast<std::size_t>(height);
  if (as_mask) {
    std::vector<std::uint32_t> pixels(w * h);
    bitmaps.pixels_into(id, pixels.data(), w);
    for (std::size_t y = 0; y < h; ++y) {
      unsigned char* row = data + y * stride;
      for (std::size_t x = 0; x < w; ++x) row[x] = (pixels[y * w + x] & 0xFFFFFF) != TRANSPARENT_BLACK ? 0xFF : 0x00;
    }
  } else {
    // ARGB32 rows are whole pixels apart.
    auto* pixels = reinterpret_cast<std::uint32_t*>(data);
    bitmaps.pixels_into(id, pixels, stride / 4);
    for (std::size_t y = 0; y < h; ++y) {
      std::uint32_t* row = pixels + y * (stride / 4);
      for (std::size_t x = 0; x < w; ++x) {
        // Opaque pixels need no premultiplying; transparent ones are all zero.
        const std::uint32_t rgb = row[x] & 0xFFFFFF;
        row[x] = rgb != TRANSPARENT_BLACK ? 0xFF000000u | rgb : 0u;
      }
    }
    // Shaded after the transparent pixels are known: a pixel dimmed to
    // black stays opaque.
    if (shading != Shading::PLAIN) {
      for (std::size_t y = 0; y < h; ++y) {
        std::uint32_t* row = pixels + y * (stride / 4);
        for (std::size_t x = 0; x < w; ++x) {
          if (row[x] != 0) row[x] = 0xFF000000u | shade_pixel(row[x] & 0xFFFFFF, shading);
        }
      }
    }
  }
  cairo_surface_mark_dirty(surface);
  return surface;
}

// Largest scaled copy kept (pixels), and most copies kept at once.
constexpr double MAX_SCALED_PIXELS = 4096.0 * 4096.0;
constexpr std::size_t MAX_SCALED_COPIES = 4096;

// Windows colour words keep red in the low byte.
void set_colour(cairo_t* cr, std::uint32_t colour, Shading shading = Shading::PLAIN) {
  if (shading != Shading::PLAIN) {
    // Colour words keep red low, pixels high.
    const std::uint32_t rgb = ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
    const std::uint32_t shaded = shade_pixel(rgb, shading);
    colour = ((shaded >> 16) & 0xFF) | (shaded & 0xFF00) | ((shaded & 0xFF) << 16);
  }
  cairo_set_source_rgb(cr, (colour & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0, ((colour >> 16) & 0xFF) / 255.0);
}

// Places a surface with its top-left corner at (x, y) and paints it.
void paint_at(cairo_t* cr, cairo_surface_t* surface, double x, double y) {
  cairo_set_source_surface(cr, surface, x, y);
  cairo_paint(cr);
}

// How the context maps user space to output pixels when it only scales (by
// other than 1) and moves: then scaled copies of the artwork can be laid at
// whole output pixels instead of filtering the bitmaps every frame.
struct OutputScale {
  bool scaled = false;
  double x_scale = 1.0;
  double y_scale = 1.0;
  double x0 = 0.0;
  double y0 = 0.0;

  explicit OutputScale(cairo_t* cr) {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    scaled = m.xy == 0.0 && m.yx == 0.0 && m.xx > 0.0 && m.yy > 0.0 && std::isfinite(m.xx) && std::isfinite(m.yy) &&
             (m.xx != 1.0 || m.yy != 1.0);
    x_scale = m.xx;
    y_scale = m.yy;
    x0 = m.x0;
    y0 = m.y0;
  }
  // The output pixel a user-space point falls on, to the nearest whole one.
  double out_x(double x) const { return std::floor(x0 + x * x_scale + 0.5); }
  double out_y(double y) const { return std::floor(y0 + y * y_scale + 0.5); }
};

// Lays a scaled copy at an output pixel (the context's matrix set aside).
void paint_unscaled(cairo_t* cr, cairo_surface_t* surface, double out_x, double out_y) {
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_set_source_surface(cr, surface, out_x, out_y);
  cairo_paint(cr);
  cairo_restore(cr);
}

void draw_static(cairo_t* cr, const Element& element, const Artwork& artwork, Shading shading) {
  paint_bitmap(cr, artwork, element.bitmap_id, element.position.x - element.offset.x,
               element.position.y - element.offset.y, false, shading);
}

void draw_needle(cairo_t* cr, const ElementView& view, const Artwork& artwork, Shading shading) {
  const Element& element = *view.element;
  if (!artwork.has(element.bitmap_id) || std::isnan(view.needle_angle) || view.dark()) return;
  const OutputScale out(cr);
  cairo_surface_t* scaled = out.scaled && out.x_scale == out.y_scale
                                ? artwork.scaled_image(element.bitmap_id, out.x_scale, out.y_scale, false, shading)
                                : nullptr;
  if (scaled != nullptr) {
    // Turned about its pivot at output pixels, from the copy scaled once.
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_translate(cr, out.x0 + element.position.x * out.x_scale, out.y0 + element.position.y * out.y_scale);
    cairo_rotate(cr, view.needle_angle - PI / 2);
    paint_at(cr, scaled, -element.offset.x * out.x_scale, -element.offset.y * out.y_scale);
    cairo_restore(cr);
    return;
  }
  cairo_save(cr);
  cairo_translate(cr, element.position.x, element.position.y);
  // The bitmap points along +x, which is a quarter turn clockwise from up.
  cairo_rotate(cr, view.needle_angle - PI / 2);
  paint_at(cr, artwork.image(element.bitmap_id, shading), -element.offset.x, -element.offset.y);
  cairo_restore(cr);
}

void draw_icon(cairo_t* cr, const ElementView& view, const Artwork& artwork, Shading shading) {
  const Element& element = *view.element;
  const auto* icon = element_as<IconElement>(view.element);
  const double number = std::trunc(view.shown_value());
  if (!(number >= 0.0) || number > 0xFFFF) return;
  if (icon->image_count > 0 && number >= icon->image_count) return;
  const std::uint32_t id = element.bitmap_id + static_cast<std::uint32_t>(number);
  paint_bitmap(cr, artwork, id, element.position.x - element.offset.x, element.position.y - element.offset.y, false,
               shading);
}

// Where along its travel (0 = start, 1 = end) a moving image stands.
double travel(double value, double start, double end) {
  if (start == end || std::isnan(value)) return 0.0;
  return std::clamp((value - start) / (end - start), 0.0, 1.0);
}

void draw_moving(cairo_t* cr, const ElementView& view, const Artwork& artwork, Shading shading) {
  const Element& element = *view.element;
  const auto* moving = element_as<MovingImageElement>(view.element);
  if (!artwork.has(element.bitmap_id) || !artwork.has(element.bitmap_id + 1) || view.dark()) return;
  const auto picture = artwork.bitmaps().size(element.bitmap_id);
  const auto window = artwork.bitmaps().size(element.bitmap_id + 1);
  const double window_x = element.position.x - element.offset.x;
  const double window_y = element.position.y - element.offset.y;
  // Start of travel: the image's top (left) edge on the window's; end: its
  // bottom (right) edge on the window's.
  const double x =
      window_x + travel(view.shown_value(), moving->x_min, moving->x_max) * (window->first - picture->first);
  const double y =
      window_y + travel(view.shown_value_y(), moving->y_min, moving->y_max) * (window->second - picture->second);
  const OutputScale out(cr);
  cairo_surface_t* scaled =
      out.scaled ? artwork.scaled_image(element.bitmap_id, out.x_scale, out.y_scale, false, shading) : nullptr;
  if (scaled != nullptr) cairo_surface_reference(scaled);  // kept should the mask's copy start the cache afresh
  cairo_surface_t* scaled_window =
      scaled != nullptr ? artwork.scaled_mask(element.bitmap_id + 1, out.x_scale, out.y_scale) : nullptr;
  if (scaled_window != nullptr) {
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_set_source_surface(cr, scaled, out.out_x(x), out.out_y(y));
    cairo_mask_surface(cr, scaled_window, out.out_x(window_x), out.out_y(window_y));
    cairo_restore(cr);
  }
  cairo_surface_destroy(scaled);  // the reference taken above (null is ignored)
  if (scaled_window != nullptr) return;
  cairo_set_source_surface(cr, artwork.image(element.bitmap_id, shading), x, y);
  cairo_mask_surface(cr, artwork.mask(element.bitmap_id + 1), window_x, window_y);
}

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
    set_colour(cr, string->background, shading);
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
  set_colour(cr, string->foreground, shading);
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

}  // namespace

Shading shading_for(AmbientLight light, bool lit) {
  switch (light) {
    case AmbientLight::DAY:
      return Shading::PLAIN;
    case AmbientLight::DUSK:
      return lit ? Shading::DUSK_BACKLIT : Shading::DUSK_DIMMED;
    case AmbientLight::NIGHT:
      return lit ? Shading::NIGHT_BACKLIT : Shading::NIGHT_DIMMED;
  }
  return Shading::PLAIN;
}

namespace {

// The panel lights' tint on backlit markings, per channel (red, green,
// blue): a warm white, so that lit markings read as lamplight, not paint.
constexpr double BACKLIGHT_TINT[3] = {1.0, 0.93, 0.72};
// Markings are the pixels whose brightest channel reaches MARKING_FROM;
// from there to MARKING_FULL they blend from dimmed paint to full glow.
constexpr double MARKING_FROM = 0.35;
constexpr double MARKING_FULL = 0.7;

}  // namespace

std::uint32_t shade_pixel(std::uint32_t rgb, Shading shading) {
  if (shading == Shading::PLAIN) return rgb;
  const bool dusk = shading == Shading::DUSK_DIMMED || shading == Shading::DUSK_BACKLIT;
  const double share = light_meaning(dusk ? AmbientLight::DUSK : AmbientLight::NIGHT).unlit_share;
  const bool backlit = shading == Shading::DUSK_BACKLIT || shading == Shading::NIGHT_BACKLIT;
  const double channel[3] = {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0};
  double glow = 0.0;
  if (backlit) {
    const double brightest = std::max({channel[0], channel[1], channel[2]});
    glow = std::clamp((brightest - MARKING_FROM) / (MARKING_FULL - MARKING_FROM), 0.0, 1.0);
  }
  std::uint32_t out = 0;
  for (int c = 0; c < 3; ++c) {
    const double lit = channel[c] * ((1.0 - glow) * share + glow * BACKLIGHT_TINT[c]);
    out = (out << 8) | static_cast<std::uint32_t>(std::lround(std::clamp(lit, 0.0, 1.0) * 255.0));
  }
  return out;
}

Artwork::Artwork(BitmapSet bitmaps) : bitmaps_(std::move(bitmaps)) {}

Artwork::~Artwork() {
  for (auto& [id, surfaces] : surfaces_) {
    cairo_surface_destroy(surfaces.image);
    cairo_surface_destroy(surfaces.mask);
  }
  for (auto& [key, surface] : scaled_) cairo_surface_destroy(surface);
}

cairo_surface_t* Artwork::scaled(std::uint32_t id, double scale_x, double scale_y, Kind kind, Shading shading) const {
  const ScaledKey key{id, scale_x, scale_y, kind, shading};
  if (auto it = scaled_.find(key); it != scaled_.end()) return it->second;
  if (!has(id)) return nullptr;
  const auto size = bitmaps_.size(id);
  // Whole output pixels covering the scaled bitmap; a sliver of a pixel is
  // not worth one.
  const double wide = std::ceil(size->first * scale_x - 1e-6);
  const double high = std::ceil(size->second * scale_y - 1e-6);
  // A copy larger than any screen is not kept: such a placement is drawn
  // through the context's scale instead.
  if (!(wide * high <= MAX_SCALED_PIXELS)) return nullptr;
  // So many scales (a zoom run through step by step) start the copies afresh;
  // surfaces in use by a context keep their own reference.
  if (scaled_.size() >= MAX_SCALED_COPIES) {
    for (auto& [old_key, old_surface] : scaled_) cairo_surface_destroy(old_surface);
    scaled_.clear();
  }
  const int width = std::max(1, static_cast<int>(wide));
  const int height = std::max(1, static_cast<int>(high));
  // Scaled from the bitmap's image if it is kept, else from one made for the
  // purpose and let go: most bitmaps are only ever drawn scaled. Those are
  // made in memory kept for them, room for the largest bitmap, so that the
  // pages one touched serve the next.
  const bool as_mask = kind == Kind::MASK;
  cairo_surface_t* kept = nullptr;
  if (auto it = surfaces_.find({id, shading}); it != surfaces_.end()) {
    kept = as_mask ? it->second.mask : it->second.image;
  }
  if (kept == nullptr && passing_.data() == nullptr) {
    std::size_t largest = 0;
    for (std::uint32_t other : bitmaps_.ids()) {
      const auto [other_width, other_height] = *bitmaps_.size(other);
      largest = std::max(largest, static_cast<std::size_t>(std::max(other_width, 0)) *
                                      static_cast<std::size_t>(std::max(other_height, 0)) * 4);
    }
    passing_ = ImageMemory(largest);
  }
  cairo_surface_t* source =
      kept != nullptr ? kept : make_image(bitmaps_, id, size->first, size->second, as_mask, &passing_, shading);
  cairo_surface_t* surface =
      cairo_image_surface_create(kind == Kind::MASK ? CAIRO_FORMAT_A8 : CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, scale_x, scale_y);
  cairo_set_source_surface(cr, source, 0, 0);
  if (kind == Kind::PADDED_IMAGE) cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_paint(cr);
  cairo_destroy(cr);
  if (kept == nullptr) cairo_surface_destroy(source);
  scaled_.emplace(key, surface);
  return surface;
}

cairo_surface_t* Artwork::scaled_image(std::uint32_t id, double scale_x, double scale_y, bool pad,
                                       Shading shading) const {
  return scaled(id, scale_x, scale_y, pad ? Kind::PADDED_IMAGE : Kind::IMAGE, shading);
}

cairo_surface_t* Artwork::scaled_mask(std::uint32_t id, double scale_x, double scale_y) const {
  return scaled(id, scale_x, scale_y, Kind::MASK, Shading::PLAIN);
}

void paint_bitmap(cairo_t* cr, const Artwork& artwork, std::uint32_t id, double x, double y, bool pad,
                  Shading shading) {
  if (!artwork.has(id)) return;
  const OutputScale out(cr);
  if (out.scaled) {
    if (cairo_surface_t* scaled = artwork.scaled_image(id, out.x_scale, out.y_scale, pad, shading)) {
      paint_unscaled(cr, scaled, out.out_x(x), out.out_y(y));
      return;
    }
  }
  cairo_set_source_surface(cr, artwork.image(id, shading), x, y);
  if (pad) cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_paint(cr);
}

cairo_surface_t* Artwork::surface(std::uint32_t id, bool as_mask, Shading shading) const {
  if (!has(id)) return nullptr;
  const auto size = bitmaps_.size(id);
  Surfaces& made = surfaces_[{id, as_mask ? Shading::PLAIN : shading}];
  cairo_surface_t*& surface = as_mask ? made.mask : made.image;
  if (surface == nullptr) surface = make_image(bitmaps_, id, size->first, size->second, as_mask, nullptr, shading);
  return surface;
}

bool Artwork::has(std::uint32_t id) const {
  const auto size = bitmaps_.size(id);
  return size && size->first > 0 && size->second > 0;
}

cairo_surface_t* Artwork::image(std::uint32_t id, Shading shading) const { return surface(id, false, shading); }

cairo_surface_t* Artwork::mask(std::uint32_t id) const { return surface(id, true, Shading::PLAIN); }

std::pair<int, int> gauge_pixel_size(const Panel& panel, GaugeId gauge, const Artwork& artwork) {
  GaugeHeader* header = panel.header(gauge);
  const auto& views = panel.elements(gauge);
  const std::string name = header->name != nullptr ? header->name : "?";
  if (views.empty()) throw HostError("gauge '" + name + "' has no elements to take its size from");
  const std::uint32_t root = views.front().element->bitmap_id;
  const auto size = artwork.bitmaps().size(root);
  if (!size) {
    char id[16];
    std::snprintf(id, sizeof id, "0x%X", root);
    throw HostError("the artwork " + artwork.bitmaps().origin + " has no bitmap " + id +
                    " for the background of gauge '" + name + "'");
  }
  return *size;
}

void draw_gauge(cairo_t* cr, const Panel& panel, GaugeId gauge, const Artwork& artwork, double scale_x, double scale_y,
                AmbientLight light) {
  draw_gauge(cr, panel.elements(gauge), artwork, scale_x, scale_y, light);
}

void draw_gauge(cairo_t* cr, const std::vector<ElementView>& views, const Artwork& artwork, double scale_x,
                double scale_y, AmbientLight light) {
  cairo_save(cr);
  cairo_scale(cr, scale_x, scale_y);
  for (const ElementView& view : views) {
    if (view.hidden()) continue;
    const Shading shading = shading_for(light, (view.element->image_flags & FLAG_LIT) != 0);
    switch (view.element->kind) {
      case STATIC_IMAGE:
        draw_static(cr, *view.element, artwork, shading);
        break;
      case NEEDLE:
        draw_needle(cr, view, artwork, shading);
        break;
      case STRING:
        draw_string(cr, view, views, shading);
        break;
      case ICON:
        draw_icon(cr, view, artwork, shading);
        break;
      case MOVING_IMAGE:
        draw_moving(cr, view, artwork, shading);
        break;
    }
  }
  cairo_restore(cr);
}

void write_png(cairo_surface_t* surface, const std::filesystem::path& path) { write_png_file(surface, path); }

void write_gauge_png(const Panel& panel, GaugeId gauge, const Artwork& artwork, const std::string& path, double scale,
                     AmbientLight light) {
  auto [width, height] = gauge_pixel_size(panel, gauge, artwork);
  const int out_width = std::max(1, static_cast<int>(std::lround(width * scale)));
  const int out_height = std::max(1, static_cast<int>(std::lround(height * scale)));
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, out_width, out_height), cairo_surface_destroy);
  std::unique_ptr<cairo_t, decltype(&cairo_destroy)> context(cairo_create(surface.get()), cairo_destroy);
  cairo_set_source_rgb(context.get(), 0, 0, 0);
  cairo_paint(context.get());
  draw_gauge(context.get(), panel, gauge, artwork, scale, scale, light);
  write_png(surface.get(), path);
}

}  // namespace panelhost
