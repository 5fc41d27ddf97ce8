// Artwork for the fixture_art module, made in the test, and the means to put
// the module with its artwork in a gauges folder.
#pragma once

#include <cairo.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "draw/bitmaps.h"

namespace arttest {

// Colours, 0xRRGGBB.
inline constexpr std::uint32_t BACKGROUND = 0x404040;
inline constexpr std::uint32_t NEEDLE_WHITE = 0xF0F0F0;
inline constexpr std::uint32_t ICON_COLOURS[4] = {0x0000FF, 0xFFFF00, 0x00FFFF, 0x800080};  // 0x300..0x303
inline constexpr std::uint32_t MOVING_MAGENTA = 0xFF00FF;
inline constexpr std::uint32_t LAMP_WHITE = 0xFFFFFF;
inline constexpr std::uint32_t SMALL_GREEN = 0x006000;
inline constexpr std::uint32_t NEAR_BLACK = 0x010101;
// The readout's colours as RGB (the module declares them as Windows colour
// words 0x0080FF and 0x402000, red in the low byte).
inline constexpr std::uint32_t READOUT_TEXT = 0xFF8000;
inline constexpr std::uint32_t READOUT_BOX = 0x002040;
inline constexpr std::uint32_t MODE_TEXT = 0x00FF00;

inline panelhost::Bitmap filled(int width, int height, std::uint32_t colour) {
  panelhost::Bitmap bitmap;
  bitmap.width = width;
  bitmap.height = height;
  bitmap.bit_depth = 24;
  bitmap.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), colour);
  return bitmap;
}

inline void fill(panelhost::Bitmap& bitmap, int x0, int y0, int x1, int y1, std::uint32_t colour) {
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      bitmap
          .pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(bitmap.width) + static_cast<std::size_t>(x)] =
          colour;
}

// The background has a pure black 10 x 10 hole in its top right corner.
inline constexpr int HOLE_X = 110;
inline constexpr int HOLE_Y = 0;

// The moving image's window: 12 x 40 at (100, 10), near black but for its
// lowest 8 rows, which are pure black.
inline constexpr int WINDOW_X = 100;
inline constexpr int WINDOW_Y = 10;
inline constexpr int WINDOW_W = 12;
inline constexpr int WINDOW_H = 40;
inline constexpr int WINDOW_OPEN_H = 32;
inline constexpr int MOVING_H = 10;

inline panelhost::BitmapSet fixture_bitmaps() {
  panelhost::BitmapSet set;
  set.origin = "test artwork";
  auto background = filled(120, 100, BACKGROUND);
  fill(background, HOLE_X, HOLE_Y, HOLE_X + 10, HOLE_Y + 10, 0x000000);
  set.add(0x100, background);
  // The needle points along +x from its pivot at (0, 22).
  auto needle = filled(45, 45, 0x000000);
  fill(needle, 0, 19, 45, 26, NEEDLE_WHITE);
  set.add(0x200, needle);
  for (std::uint32_t i = 0; i < 4; ++i) set.add(0x300 + i, filled(10, 10, ICON_COLOURS[i]));
  set.add(0x400, filled(10, MOVING_H, MOVING_MAGENTA));
  auto window = filled(WINDOW_W, WINDOW_H, NEAR_BLACK);
  fill(window, 0, WINDOW_OPEN_H, WINDOW_W, WINDOW_H, 0x000000);
  set.add(0x401, window);
  set.add(0x600, filled(10, 10, LAMP_WHITE));
  set.add(0x700, filled(40, 20, SMALL_GREEN));
  return set;
}

// A 24-bit BMP file of the bitmap.
inline void write_bmp(const std::filesystem::path& path, const panelhost::Bitmap& bitmap) {
  const std::uint32_t row = (static_cast<std::uint32_t>(bitmap.width) * 3 + 3) & ~3u;
  const std::uint32_t image = row * static_cast<std::uint32_t>(bitmap.height);
  std::vector<std::uint8_t> data(54 + image, 0);
  auto put32 = [&](std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) data[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
  };
  data[0] = 'B';
  data[1] = 'M';
  put32(2, static_cast<std::uint32_t>(data.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<std::uint32_t>(bitmap.width));
  put32(22, static_cast<std::uint32_t>(bitmap.height));
  data[26] = 1;
  data[28] = 24;
  put32(34, image);
  for (int y = 0; y < bitmap.height; ++y) {
    std::size_t at = 54 + static_cast<std::size_t>(bitmap.height - 1 - y) * row;
    for (int x = 0; x < bitmap.width; ++x) {
      std::uint32_t colour = bitmap.at(x, y);
      data[at++] = static_cast<std::uint8_t>(colour);
      data[at++] = static_cast<std::uint8_t>(colour >> 8);
      data[at++] = static_cast<std::uint8_t>(colour >> 16);
    }
  }
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

// A fresh folder under the system's temporary folder, removed at the end.
class TempFolder {
 public:
  explicit TempFolder(const std::string& name) {
    path_ = std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Puts fixture_art.so with a resource script and its BMP files in the folder.
inline void install_fixture_art(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(FIXTURE_ART_PATH, folder / "fixture_art.so",
                             std::filesystem::copy_options::overwrite_existing);
  std::ofstream script(folder / "fixture_art.rc");
  script << "// fixture artwork\n";
  auto bitmaps = fixture_bitmaps();
  for (std::uint32_t id : bitmaps.ids()) {
    char name[32];
    std::snprintf(name, sizeof name, "art_%X.bmp", id);
    write_bmp(folder / name, *bitmaps.find(id));
    script << "0x" << std::hex << id << std::dec << " BITMAP \"" << name << "\"\n";
  }
}

// A pixel of an RGB24 or ARGB32 image surface as 0xRRGGBB.
inline std::uint32_t pixel(cairo_surface_t* surface, int x, int y) {
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  std::uint32_t value;
  std::memcpy(&value, data + static_cast<std::ptrdiff_t>(y) * stride + static_cast<std::ptrdiff_t>(x) * 4, 4);
  return value & 0xFFFFFF;
}

}  // namespace arttest
