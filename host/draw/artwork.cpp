// A module's bitmaps made ready to draw: each bitmap decoded on first use
// into a Cairo image (pure black transparent) or mask, shaded for the light,
// and scaled once per output scale, the copies kept (see artwork.h).
#include "draw/artwork.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "draw/image_memory.h"

namespace panelhost {

namespace {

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
    shade_pixels(pixels, w, h, stride / 4, shading);
  }
  cairo_surface_mark_dirty(surface);
  return surface;
}

// Largest scaled copy kept (pixels), and most copies kept at once.
constexpr double MAX_SCALED_PIXELS = 4096.0 * 4096.0;
constexpr std::size_t MAX_SCALED_COPIES = 4096;

}  // namespace

Artwork::Artwork(BitmapSet bitmaps) : bitmaps_(std::make_shared<const BitmapSet>(std::move(bitmaps))) {}

Artwork::Artwork(std::shared_ptr<const BitmapSet> bitmaps) : bitmaps_(std::move(bitmaps)) {}

Artwork::~Artwork() {
  for (auto& [id, surfaces] : surfaces_) {
    cairo_surface_destroy(surfaces.image);
    cairo_surface_destroy(surfaces.mask);
  }
  for (auto& [key, surface] : scaled_) cairo_surface_destroy(surface);
  for (cairo_surface_t* surface : retired_) cairo_surface_destroy(surface);
}

std::size_t Artwork::scaled_count() const {
  std::lock_guard<std::mutex> lock(made_);
  return scaled_.size();
}

cairo_surface_t* Artwork::scaled(std::uint32_t id, double scale_x, double scale_y, Kind kind, Shading shading) const {
  const ScaledKey key{id, scale_x, scale_y, kind, shading};
  const bool as_mask = kind == Kind::MASK;
  cairo_surface_t* kept = nullptr;
  {
    std::lock_guard<std::mutex> lock(made_);
    if (auto it = scaled_.find(key); it != scaled_.end()) return it->second;
    if (auto it = surfaces_.find({id, shading}); it != surfaces_.end()) {
      kept = as_mask ? it->second.mask : it->second.image;
    }
  }
  if (!has(id)) return nullptr;
  const auto size = bitmaps_->size(id);
  // Whole output pixels covering the scaled bitmap; a sliver of a pixel is
  // not worth one.
  const double wide = std::ceil(size->first * scale_x - 1e-6);
  const double high = std::ceil(size->second * scale_y - 1e-6);
  // A copy larger than any screen is not kept: such a placement is drawn
  // through the context's scale instead.
  if (!(wide * high <= MAX_SCALED_PIXELS)) return nullptr;
  const int width = std::max(1, static_cast<int>(wide));
  const int height = std::max(1, static_cast<int>(high));
  // Made outside the lock, so that threads drawing with this artwork make
  // different copies at once. Scaled from the bitmap's image if it is kept,
  // else from one made for the purpose and let go: most bitmaps are only
  // ever drawn scaled. Those are made in memory kept for them, room for the
  // largest bitmap, so that the pages one touched serve the next (one thread
  // at a time; another makes its own).
  std::unique_lock<std::mutex> passing(passing_mutex_, std::defer_lock);
  if (kept == nullptr && passing.try_lock() && passing_.data() == nullptr) {
    std::size_t largest = 0;
    for (std::uint32_t other : bitmaps_->ids()) {
      const auto [other_width, other_height] = *bitmaps_->size(other);
      largest = std::max(largest, static_cast<std::size_t>(std::max(other_width, 0)) *
                                      static_cast<std::size_t>(std::max(other_height, 0)) * 4);
    }
    passing_ = ImageMemory(largest);
  }
  cairo_surface_t* source = kept != nullptr ? kept
                                            : make_image(*bitmaps_, id, size->first, size->second, as_mask,
                                                         passing.owns_lock() ? &passing_ : nullptr, shading);
  cairo_surface_t* surface =
      cairo_image_surface_create(kind == Kind::MASK ? CAIRO_FORMAT_A8 : CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, scale_x, scale_y);
  cairo_set_source_surface(cr, source, 0, 0);
  if (kind == Kind::PADDED_IMAGE) cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_paint(cr);
  cairo_destroy(cr);
  if (kept == nullptr) cairo_surface_destroy(source);
  if (passing.owns_lock()) passing.unlock();

  std::lock_guard<std::mutex> lock(made_);
  // Made meanwhile on another thread: the same pixels, the first one kept.
  if (auto it = scaled_.find(key); it != scaled_.end()) {
    cairo_surface_destroy(surface);
    return it->second;
  }
  // So many scales (a zoom run through step by step) start the copies afresh;
  // surfaces in use by a context keep their own reference, and those just
  // handed out to a drawing on another thread live on until the next time.
  if (scaled_.size() >= MAX_SCALED_COPIES) {
    for (cairo_surface_t* old_surface : retired_) cairo_surface_destroy(old_surface);
    retired_.clear();
    for (auto& [old_key, old_surface] : scaled_) retired_.push_back(old_surface);
    scaled_.clear();
  }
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

cairo_surface_t* Artwork::surface(std::uint32_t id, bool as_mask, Shading shading) const {
  if (!has(id)) return nullptr;
  const std::pair<std::uint32_t, Shading> key{id, as_mask ? Shading::PLAIN : shading};
  {
    std::lock_guard<std::mutex> lock(made_);
    if (auto it = surfaces_.find(key); it != surfaces_.end()) {
      if (cairo_surface_t* made = as_mask ? it->second.mask : it->second.image) return made;
    }
  }
  // Made outside the lock, as a scaled copy is.
  const auto size = bitmaps_->size(id);
  cairo_surface_t* image = make_image(*bitmaps_, id, size->first, size->second, as_mask, nullptr, shading);
  std::lock_guard<std::mutex> lock(made_);
  Surfaces& made = surfaces_[key];
  cairo_surface_t*& surface = as_mask ? made.mask : made.image;
  if (surface != nullptr) {
    cairo_surface_destroy(image);  // made meanwhile on another thread
  } else {
    surface = image;
  }
  return surface;
}

bool Artwork::has(std::uint32_t id) const {
  const auto size = bitmaps_->size(id);
  return size && size->first > 0 && size->second > 0;
}

cairo_surface_t* Artwork::image(std::uint32_t id, Shading shading) const { return surface(id, false, shading); }

cairo_surface_t* Artwork::mask(std::uint32_t id) const { return surface(id, true, Shading::PLAIN); }

}  // namespace panelhost
