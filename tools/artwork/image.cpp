/*
 * Holds pictures as 0x00RRGGBB pixels and moves them between Cairo drawings and files. Canvas owns
 * an ARGB surface and its context; finish reads the surface back, drops pixels under half cover
 * and removes Cairo's premultiplication. write_bmp palettes the picture through to_indexed and
 * writes an 8-bit BMP, RLE8 when that is smaller; read_bmp goes through the host's decoder, and
 * write_png scales the picture up with a checker for preview.
 */
#include "image.h"

#include "draw/dib.h"
#include "palette.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace artwork {

Image::Image(int w, int h, std::uint32_t fill)
    : width(w), height(h), pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), fill) {}

Canvas::Canvas(int width, int height)
    : width_(width),
      height_(height),
      surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)),
      cr_(cairo_create(surface_)) {
  // A context made on a failed surface is itself in error, so this one check covers both
  // creations.
  if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) throw std::runtime_error("cannot create a drawing surface");
}

// The context holds a reference to the surface, so it is destroyed first.
Canvas::~Canvas() {
  cairo_destroy(cr_);
  cairo_surface_destroy(surface_);
}

Image Canvas::finish() const {
  // Flushing first makes the raw data match every finished drawing call before it is read.
  cairo_surface_flush(surface_);
  const unsigned char* data = cairo_image_surface_get_data(surface_);
  const int stride = cairo_image_surface_get_stride(surface_);
  Image image(width_, height_, TRANSPARENT);
  for (int y = 0; y < height_; ++y) {
    // Rows are addressed by Cairo's stride, which may be wider than width * 4.
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < width_; ++x) {
      const std::uint32_t argb = row[x];
      const std::uint32_t alpha = argb >> 24;
      // Below half cover the pixel keeps the canvas's transparent fill.
      if (alpha < 128) continue;  // transparent
      // Cairo keeps premultiplied colour: undo it so edges keep their hue.
      auto channel = [&](int shift) {
        const std::uint32_t c = (argb >> shift) & 0xFF;
        // Rounded division by alpha undoes premultiplication: alpha 128 and stored 64 give (16320
        // + 64) / 128 = 128; min caps rounding past 255.
        return std::min<std::uint32_t>(255, (c * 255 + alpha / 2) / alpha);
      };
      std::uint32_t rgb = (channel(16) << 16) | (channel(8) << 8) | channel(0);
      if (rgb == TRANSPARENT) rgb = NEAR_BLACK;
      image.at(x, y) = rgb;
    }
  }
  return image;
}

namespace {

void put16(std::vector<unsigned char>& out, std::uint32_t v) {
  out.push_back(static_cast<unsigned char>(v & 0xFF));
  out.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
}

void put32(std::vector<unsigned char>& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

}  // namespace

void write_bmp(const Image& image, const std::filesystem::path& path) {
  const IndexedImage indexed = to_indexed(image);
  const auto w = static_cast<std::size_t>(image.width);
  // Plain BMP rows pad to 4 bytes: width 50 gives 52.
  const std::size_t row_bytes = (w + 3) / 4 * 4;
  const std::size_t plain_bytes = row_bytes * static_cast<std::size_t>(image.height);
  std::vector<std::uint8_t> pixels = encode_rle8(indexed);
  // RLE8 is used only when strictly smaller than plain rows.
  const bool run_length = pixels.size() < plain_bytes;
  if (!run_length) {
    // Bottom row first, each padded to 4 bytes.
    pixels.assign(plain_bytes, 0);
    for (int y = 0; y < image.height; ++y) {
      std::copy_n(
          indexed.indices.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(y) * w), w,
          pixels.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(image.height - 1 - y) * row_bytes));
    }
  }
  const auto colours = static_cast<std::uint32_t>(indexed.palette.size());
  // 54 bytes of file and info headers, then 4 bytes per palette entry; 16 colours put the pixels
  // at 118.
  const std::uint32_t pixels_at = 54 + 4 * colours;
  const auto data_bytes = static_cast<std::uint32_t>(pixels.size());
  std::vector<unsigned char> out;
  out.reserve(pixels_at + data_bytes);
  out.push_back('B');
  out.push_back('M');
  put32(out, pixels_at + data_bytes);  // file size
  put32(out, 0);                       // reserved
  put32(out, pixels_at);
  put32(out, 40);  // BITMAPINFOHEADER
  put32(out, static_cast<std::uint32_t>(image.width));
  put32(out, static_cast<std::uint32_t>(image.height));  // positive: bottom row first
  put16(out, 1);                                         // planes
  put16(out, 8);                                         // bits per pixel
  put32(out, run_length ? 1 : 0);                        // BI_RLE8 or none
  put32(out, data_bytes);
  put32(out, 2835);  // 72 dpi
  put32(out, 2835);
  put32(out, colours);                                              // colours in the table
  put32(out, 0);                                                    // all of them matter
  for (std::uint32_t colour : indexed.palette) put32(out, colour);  // blue, green, red, 0
  out.insert(out.end(), pixels.begin(), pixels.end());
  // Creates the folders the output goes into before opening it.
  std::filesystem::create_directories(path.parent_path());
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  if (!file) throw std::runtime_error("cannot write " + path.string());
}

Image read_bmp(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  // A file that cannot be opened reads as no bytes, handed to the decoder all the same.
  const std::vector<std::uint8_t> in((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::string error;
  const auto bitmap = panelhost::decode_bmp_file(in, error);
  if (!bitmap) throw std::runtime_error(path.string() + ": " + error);
  Image image(bitmap->width, bitmap->height, 0);
  image.pixels = bitmap->pixels;
  return image;
}

void write_png(const Image& image, const std::filesystem::path& path, int scale) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, image.width * scale, image.height * scale);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < image.height * scale; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < image.width * scale; ++x) {
      // Integer division repeats each source pixel scale by scale times.
      std::uint32_t rgb = image.at(x / scale, y / scale);
      // The checker alternates every 6 output pixels, whatever the scale.
      if (rgb == TRANSPARENT) rgb = ((x / 6 + y / 6) % 2) != 0 ? 0xFF00FF : 0xA000A0;  // magenta checker
      row[x] = rgb;
    }
  }
  // Cairo must be told of writes made straight to its data before it encodes the PNG.
  cairo_surface_mark_dirty(surface);
  const auto status = cairo_surface_write_to_png(surface, path.c_str());
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace artwork
