/*
 * Decodes device-independent bitmaps, bare or inside a `.bmp` file, into 0x00RRGGBB pixels with
 * the top row first. One reader, read_dib, makes every header check and then writes the pixels to
 * a caller's picture, to a vector it sizes itself, or nowhere. The public functions differ only in
 * which of these three they choose, so checking and decoding give the same errors. read_bmp_file
 * strips the 14-byte file header and, when the file's pixel offset disagrees with where read_dib
 * looks, reads a joined copy again. RLE8 data goes through decode_rle8, which walks the whole
 * stream even when it writes nothing.
 */
#include "draw/dib.h"

#include <algorithm>

namespace panelhost {

namespace {

// Little-endian. The caller must keep at + 3 inside d, because span's operator[] does no bounds
// check.
std::uint32_t read_u32(std::span<const std::uint8_t> d, std::size_t at) {
  return static_cast<std::uint32_t>(d[at]) | static_cast<std::uint32_t>(d[at + 1]) << 8 |
         static_cast<std::uint32_t>(d[at + 2]) << 16 | static_cast<std::uint32_t>(d[at + 3]) << 24;
}

std::uint16_t read_u16(std::span<const std::uint8_t> d, std::size_t at) {
  return static_cast<std::uint16_t>(d[at] | d[at + 1] << 8);
}

// Largest picture we accept; no gauge bitmap comes near it, and it keeps a
// damaged header from asking for gigabytes.
constexpr std::int64_t MAX_DIMENSION = 8192;

constexpr std::uint32_t COMPRESSION_RLE8 = 1;

// RLE8 pixel data, rows from the bottom. Each pair of bytes is either a run
// (count > 0, colour index) or an escape (0, code): 0 ends the row, 1 ends
// the bitmap, 2 moves right and up by the next two bytes, and 3..255 copy
// that many indices that follow, padded to an even length.
//
// The pixels go to `out` (rows `stride` pixels apart, top row first); without
// it the stream is walked and checked all the same, and nothing is written.
std::optional<Bitmap> decode_rle8(std::span<const std::uint8_t> d, std::size_t w, std::size_t h,
                                  const std::vector<std::uint32_t>& palette, std::uint32_t* out, std::size_t stride,
                                  std::string& error) {
  // An index past the colour table gives black, which the host draws as transparent.
  auto colour = [&](std::uint8_t index) { return index < palette.size() ? palette[index] : 0u; };
  Bitmap bitmap;
  bitmap.width = static_cast<int>(w);
  bitmap.height = static_cast<int>(h);
  bitmap.bit_depth = 8;
  bitmap.run_length = true;
  // Pixels that no run or copy reaches keep colour index 0, as the header promises for pixels that
  // an escape skips.
  if (out != nullptr) {
    for (std::size_t y = 0; y < h; ++y) std::fill_n(out + y * stride, w, colour(0));
  }
  std::size_t x = 0;
  std::size_t row = 0;  // from the bottom
  std::size_t at = 0;
  auto fail = [&](const std::string& what) {
    error = "run-length encoded bitmap " + what + " at byte " + std::to_string(at);
    return std::nullopt;
  };
  auto put = [&](std::uint8_t index) {
    // row counts from the bottom, so it is flipped here: with h = 4, stored row 0 lands on output
    // row 3.
    if (out != nullptr) out[(h - 1 - row) * stride + x] = colour(index);
    ++x;
  };
  while (true) {
    if (at + 2 > d.size()) return fail("ends without its end mark");
    const std::uint8_t count = d[at];
    const std::uint8_t code = d[at + 1];
    if (count > 0) {
      // x never exceeds w, so w - x cannot wrap, and the comparison avoids overflowing x + count.
      // Once end-of-row escapes pass the last row, any pixel is refused.
      if (row >= h || count > w - x) return fail("runs past the end of a row");
      if (out == nullptr) {
        x += count;  // only checked: the run fits its row
      } else {
        for (std::uint8_t i = 0; i < count; ++i) put(code);
      }
      at += 2;
    } else if (code == 0) {
      // An end of row is taken without a range check; rows past the last only fail once a pixel is
      // put there.
      x = 0;
      ++row;
      at += 2;
    } else if (code == 1) {
      // The stream may end before every row is reached; the rest keep colour index 0.
      return bitmap;
    } else if (code == 2) {
      if (at + 4 > d.size()) return fail("ends inside a move");
      const std::size_t dx = d[at + 2];
      const std::size_t dy = d[at + 3];
      // row may reach h exactly after a move; any later pixel then fails the row >= h test.
      if (dx > w - x || dy > h - row) return fail("moves past the picture");
      x += dx;
      row += dy;
      at += 4;
    } else {
      if (at + 2 + code > d.size()) return fail("ends inside a copied span");
      if (row >= h || code > w - x) return fail("runs past the end of a row");
      if (out == nullptr) {
        x += code;
      } else {
        for (std::size_t i = 0; i < code; ++i) put(d[at + 2 + i]);
      }
      // A copy is padded to an even length: code 3 takes 2 + 3 + 1 = 6 bytes.
      at += 2 + code + (code % 2);
    }
  }
}

// Reads a DIB's header and checks it all; its pixels go to `out` (rows
// `out_stride` pixels apart), or to `own` sized to fit, or nowhere.
std::optional<Bitmap> read_dib(std::span<const std::uint8_t> d, std::uint32_t* out, std::size_t out_stride,
                               std::vector<std::uint32_t>* own, std::string& error) {
  // 40 bytes is the BITMAPINFOHEADER; fields up to byte 36 are read below.
  if (d.size() < 40) {
    error = "bitmap header is cut short";
    return std::nullopt;
  }
  const std::uint32_t header_size = read_u32(d, 0);
  // Keeping header_size within the data keeps the colour table offset inside it too.
  if (header_size < 40 || header_size > d.size()) {
    error = "bitmap header size " + std::to_string(header_size) + " is not a bitmap info header";
    return std::nullopt;
  }
  const auto width = static_cast<std::int32_t>(read_u32(d, 4));
  const auto raw_height = static_cast<std::int32_t>(read_u32(d, 8));
  const std::uint16_t planes = read_u16(d, 12);
  const std::uint16_t bits = read_u16(d, 14);
  const std::uint32_t compression = read_u32(d, 16);
  const std::uint32_t colours_used = read_u32(d, 32);
  const bool top_down = raw_height < 0;
  // Widened before negating, so a height of INT32_MIN cannot overflow.
  const std::int64_t height = top_down ? -static_cast<std::int64_t>(raw_height) : raw_height;
  // The bound keeps w * h and stride * h far below size_t's range.
  if (width <= 0 || height <= 0 || width > MAX_DIMENSION || height > MAX_DIMENSION) {
    error = "bitmap size " + std::to_string(width) + " x " + std::to_string(raw_height) + " is out of range";
    return std::nullopt;
  }
  if (planes != 1) {
    error = "bitmap has " + std::to_string(planes) + " planes, expected 1";
    return std::nullopt;
  }
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
    error = "bitmap depth " + std::to_string(bits) + " is not supported";
    return std::nullopt;
  }
  // BI_RGB; BI_RLE8 for 8 bits; BI_BITFIELDS for 16 and 32 bits when the
  // masks are the usual ones (we read the plain layout either way).
  const bool rle8 = compression == COMPRESSION_RLE8 && bits == 8;
  if (rle8 && top_down) {
    error = "run-length encoded bitmaps cannot be stored top row first";
    return std::nullopt;
  }
  if (compression != 0 && !rle8 && !(compression == 3 && (bits == 16 || bits == 32))) {
    error = "compressed bitmaps (method " + std::to_string(compression) + ") are not supported";
    return std::nullopt;
  }
  std::size_t offset = header_size;
  // Larger headers hold the masks inside themselves, so only the 40-byte one is followed by them.
  if (compression == 3 && header_size == 40) offset += 12;  // the three masks follow the header
  std::vector<std::uint32_t> palette;
  if (bits <= 8) {
    // colours_used 0 means a full table: 4 bits gives 16 entries, or 64 bytes.
    const std::uint32_t max_colours = 1u << bits;
    const std::uint32_t count = colours_used == 0 ? max_colours : colours_used;
    if (count > max_colours) {
      error = "bitmap colour table has " + std::to_string(count) + " entries, at most " + std::to_string(max_colours) +
              " expected";
      return std::nullopt;
    }
    if (offset + std::size_t{count} * 4 > d.size()) {
      error = "bitmap colour table is cut short";
      return std::nullopt;
    }
    // Each entry is stored blue, green, red, reserved; masking drops the reserved byte.
    for (std::uint32_t i = 0; i < count; ++i) palette.push_back(read_u32(d, offset + i * 4) & 0xFFFFFF);
    offset += std::size_t{count} * 4;
  }
  const auto w = static_cast<std::size_t>(width);
  const auto h = static_cast<std::size_t>(height);
  if (rle8) {
    // offset may equal the size; decode_rle8 then fails on its first pair.
    if (offset > d.size()) {
      error = "bitmap pixels are cut short";
      return std::nullopt;
    }
    // A decoder-owned picture is packed tightly, with stride w.
    if (own != nullptr) {
      own->resize(w * h);
      out = own->data();
      out_stride = w;
    }
    return decode_rle8(d.subspan(offset), w, h, palette, out, out_stride, error);
  }
  // Rows are padded to 4 bytes: w = 10 at 4 bits gives (40 + 31) / 32 * 4 = 8 bytes.
  const std::size_t stride = ((w * bits + 31) / 32) * 4;
  // Dividing instead of multiplying stride * h keeps the test from overflowing.
  if (offset > d.size() || (d.size() - offset) / stride < h) {
    error = "bitmap pixels are cut short (" + std::to_string(w) + " x " + std::to_string(h) + " at " +
            std::to_string(bits) + " bits needs " + std::to_string(stride * h) + " bytes)";
    return std::nullopt;
  }
  Bitmap bitmap;
  bitmap.width = width;
  bitmap.height = static_cast<int>(height);
  bitmap.bit_depth = bits;
  if (own != nullptr) {
    own->resize(w * h);
    out = own->data();
    out_stride = w;
  }
  // The check-only path ends here, with the size and depth known.
  if (out == nullptr) return bitmap;
  for (std::size_t row = 0; row < h; ++row) {
    // Bottom-up data stores the last output row first.
    const std::size_t y = top_down ? row : h - 1 - row;
    const std::size_t base = offset + row * stride;
    for (std::size_t x = 0; x < w; ++x) {
      std::uint32_t rgb = 0;
      switch (bits) {
        case 1:
        case 4:
        case 8: {
          // The leftmost pixel sits in the high bits: at 4 bits, x = 3 is bit 12, in byte 1, with
          // shift 8 - 4 - 4 = 0, so it is the low nibble.
          const std::size_t bit = x * bits;
          const std::uint8_t byte = d[base + bit / 8];
          const unsigned shift = static_cast<unsigned>(8 - bits - bit % 8);
          const std::size_t index = (byte >> shift) & ((1u << bits) - 1);
          rgb = index < palette.size() ? palette[index] : 0;
          break;
        }
        case 16: {
          const std::uint16_t v = read_u16(d, base + x * 2);
          // The top bit is ignored. Each 5-bit channel is scaled to 0..255: 31 gives 255 and 16
          // gives 131.
          const std::uint32_t r = (v >> 10) & 0x1F, g = (v >> 5) & 0x1F, b = v & 0x1F;
          rgb = ((r * 255 / 31) << 16) | ((g * 255 / 31) << 8) | (b * 255 / 31);
          break;
        }
        case 24:
          // Bytes are stored blue, green, red, so byte 0 becomes the low byte.
          rgb = static_cast<std::uint32_t>(d[base + x * 3]) | static_cast<std::uint32_t>(d[base + x * 3 + 1]) << 8 |
                static_cast<std::uint32_t>(d[base + x * 3 + 2]) << 16;
          break;
        default:
          rgb = read_u32(d, base + x * 4) & 0xFFFFFF;
          break;
      }
      out[y * out_stride + x] = rgb;
    }
  }
  return bitmap;
}

std::optional<Bitmap> read_bmp_file(std::span<const std::uint8_t> d, std::uint32_t* out, std::size_t stride,
                                    std::vector<std::uint32_t>* own, std::string& error) {
  // Bytes 10..13 of the 14-byte file header hold the offset of the pixels within the file.
  if (d.size() < 14 || d[0] != 'B' || d[1] != 'M') {
    error = "not a BMP file (no BM header)";
    return std::nullopt;
  }
  const std::uint32_t pixels_at = read_u32(d, 10);
  auto dib = d.subspan(14);
  // The DIB decoder finds the pixels right after the colour table; a file
  // whose pixel offset says otherwise is read from where it says.
  auto bitmap = read_dib(dib, out, stride, own, error);
  if (!bitmap) return bitmap;
  // An offset of 0, one inside the minimum headers, or one at or past the end is ignored, and the
  // default place stands.
  if (pixels_at != 0 && pixels_at >= 14 + 40 && pixels_at < d.size()) {
    const std::size_t header_size = read_u32(dib, 0);
    const std::uint16_t bits = read_u16(dib, 14);
    const std::uint32_t colours_used = read_u32(dib, 32);
    // Same table size as read_dib: 8 bits with colours_used 0 gives 1024 bytes.
    std::size_t table = bits <= 8 ? std::size_t{colours_used == 0 ? (1u << bits) : colours_used} * 4 : 0;
    if (read_u32(dib, 16) == 3 && header_size == 40) table += 12;
    if (pixels_at != 14 + header_size + table) {
      // The header and table are known to lie within dib because read_dib passed. The pixels from
      // the file's offset are appended after them.
      std::vector<std::uint8_t> joined(dib.begin(), dib.begin() + static_cast<std::ptrdiff_t>(header_size + table));
      joined.insert(joined.end(), d.begin() + pixels_at, d.end());
      return read_dib(joined, out, stride, own, error);
    }
  }
  return bitmap;
}

}  // namespace

std::optional<Bitmap> decode_dib(std::span<const std::uint8_t> d, std::string& error) {
  std::vector<std::uint32_t> pixels;
  // Pixels are moved into the result only on success.
  auto bitmap = read_dib(d, nullptr, 0, &pixels, error);
  if (bitmap) bitmap->pixels = std::move(pixels);
  return bitmap;
}

std::optional<Bitmap> check_dib(std::span<const std::uint8_t> d, std::string& error) {
  return read_dib(d, nullptr, 0, nullptr, error);
}

std::optional<Bitmap> decode_bmp_file(std::span<const std::uint8_t> d, std::string& error) {
  std::vector<std::uint32_t> pixels;
  auto bitmap = read_bmp_file(d, nullptr, 0, &pixels, error);
  if (bitmap) bitmap->pixels = std::move(pixels);
  return bitmap;
}

std::optional<Bitmap> check_bmp_file(std::span<const std::uint8_t> d, std::string& error) {
  return read_bmp_file(d, nullptr, 0, nullptr, error);
}

// out must hold the bitmap's height rows, each at least width pixels, spaced stride apart.
bool decode_dib_into(std::span<const std::uint8_t> d, std::uint32_t* out, std::size_t stride, std::string& error) {
  return read_dib(d, out, stride, nullptr, error).has_value();
}

bool decode_bmp_file_into(std::span<const std::uint8_t> d, std::uint32_t* out, std::size_t stride, std::string& error) {
  return read_bmp_file(d, out, stride, nullptr, error).has_value();
}

}  // namespace panelhost
