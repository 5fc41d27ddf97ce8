// Pictures as the tool draws them: 24-bit pixels in which pure black
// (0, 0, 0) is the colour the host leaves transparent. Everything is drawn
// with Cairo on a canvas with an alpha channel; `Canvas::finish` turns the
// drawing into such a picture without antialiasing accidents:
//   - a pixel less than half covered becomes pure black (transparent);
//   - a covered pixel keeps its colour, and one that came out pure black is
//     lifted to (1, 1, 1) so that it stays visible.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace artwork {

inline constexpr std::uint32_t TRANSPARENT = 0x000000;
inline constexpr std::uint32_t NEAR_BLACK = 0x010101;

struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // 0x00RRGGBB, top row first

  Image() = default;
  Image(int w, int h, std::uint32_t fill);
  std::uint32_t& at(int x, int y) { return pixels[index(x, y)]; }
  std::uint32_t at(int x, int y) const { return pixels[index(x, y)]; }

 private:
  std::size_t index(int x, int y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
  }
};

class Canvas {
 public:
  Canvas(int width, int height);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  cairo_t* cr() const { return cr_; }
  int width() const { return width_; }
  int height() const { return height_; }
  Image finish() const;

 private:
  int width_;
  int height_;
  cairo_surface_t* surface_;
  cairo_t* cr_;
};

// An 8-bit BMP file with the picture's own palette (see palette.h), its rows
// RLE8-encoded when that is smaller than plain rows.
void write_bmp(const Image& image, const std::filesystem::path& path);
// Reads a BMP file with the host's decoder (any depth it reads).
Image read_bmp(const std::filesystem::path& path);
// A PNG of the picture, pure black shown as a checker so that transparency is
// visible when a person looks at it.
void write_png(const Image& image, const std::filesystem::path& path, int scale);

}  // namespace artwork
