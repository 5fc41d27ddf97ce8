// Device-independent bitmaps, as `.bmp` files and `.gau` bitmap resources
// store them. Standard library only: the artwork tool reads its own output
// with this decoder too.
//
// Pixels are kept as 0x00RRGGBB, rows from the top. Pure black (0, 0, 0) is
// the colour the host leaves transparent when it draws.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace panelhost {

struct Bitmap {
  int width = 0;
  int height = 0;
  int bit_depth = 0;                  // as stored: 1, 4, 8, 16, 24 or 32
  bool run_length = false;            // stored RLE8-compressed
  std::vector<std::uint32_t> pixels;  // width * height, 0x00RRGGBB, top row first

  std::uint32_t at(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
  }
};

inline constexpr std::uint32_t TRANSPARENT_BLACK = 0x000000;

// Decodes a device-independent bitmap: a BITMAPINFOHEADER (or a later, larger
// header) followed by an optional colour table and the pixel rows, as a `.gau`
// resource stores it. Uncompressed 1, 4, 8, 24 and 32 bits per pixel, 16
// (5-5-5), and 8 bits run-length encoded (RLE8: bottom-up only; pixels that
// an end-of-line, end-of-bitmap or delta skips take colour index 0). Returns
// nothing and sets `error` for anything else or for data that is too short.
std::optional<Bitmap> decode_dib(std::span<const std::uint8_t> data, std::string& error);

// Decodes a whole `.bmp` file (the 14-byte file header, then a DIB).
std::optional<Bitmap> decode_bmp_file(std::span<const std::uint8_t> data, std::string& error);

// The same checks with the same errors, without making the pixels: the
// result has its size, depth and run-length flag, and no pixels. Data that
// passes decodes without error.
std::optional<Bitmap> check_dib(std::span<const std::uint8_t> data, std::string& error);
std::optional<Bitmap> check_bmp_file(std::span<const std::uint8_t> data, std::string& error);

// Decodes data that the check passed into `out`, a picture of its width and
// height whose rows lie `stride` pixels apart, top row first. False (and
// `error`) for data the check refuses.
bool decode_dib_into(std::span<const std::uint8_t> data, std::uint32_t* out, std::size_t stride, std::string& error);
bool decode_bmp_file_into(std::span<const std::uint8_t> data, std::uint32_t* out, std::size_t stride,
                          std::string& error);

}  // namespace panelhost
