#include "image.h"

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
  if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) throw std::runtime_error("cannot create a drawing surface");
}

Canvas::~Canvas() {
  cairo_destroy(cr_);
  cairo_surface_destroy(surface_);
}

Image Canvas::finish() const {
  cairo_surface_flush(surface_);
  const unsigned char* data = cairo_image_surface_get_data(surface_);
  const int stride = cairo_image_surface_get_stride(surface_);
  Image image(width_, height_, TRANSPARENT);
  for (int y = 0; y < height_; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < width_; ++x) {
      const std::uint32_t argb = row[x];
      const std::uint32_t alpha = argb >> 24;
      if (alpha < 128) continue;  // transparent
      // Cairo keeps premultiplied colour: undo it so edges keep their hue.
      auto channel = [&](int shift) {
        const std::uint32_t c = (argb >> shift) & 0xFF;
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

std::uint32_t get32(const std::vector<unsigned char>& in, std::size_t at) {
  return static_cast<std::uint32_t>(in[at]) | static_cast<std::uint32_t>(in[at + 1]) << 8 |
         static_cast<std::uint32_t>(in[at + 2]) << 16 | static_cast<std::uint32_t>(in[at + 3]) << 24;
}

}  // namespace

void write_bmp(const Image& image, const std::filesystem::path& path) {
  const auto row_bytes = static_cast<std::uint32_t>((image.width * 3 + 3) / 4 * 4);
  const auto data_bytes = row_bytes * static_cast<std::uint32_t>(image.height);
  std::vector<unsigned char> out;
  out.reserve(54 + data_bytes);
  out.push_back('B');
  out.push_back('M');
  put32(out, 54 + data_bytes);  // file size
  put32(out, 0);                // reserved
  put32(out, 54);               // offset of the pixels
  put32(out, 40);               // BITMAPINFOHEADER
  put32(out, static_cast<std::uint32_t>(image.width));
  put32(out, static_cast<std::uint32_t>(image.height));  // positive: bottom row first
  put16(out, 1);                                         // planes
  put16(out, 24);                                        // bits per pixel
  put32(out, 0);                                         // no compression
  put32(out, data_bytes);
  put32(out, 2835);  // 72 dpi
  put32(out, 2835);
  put32(out, 0);
  put32(out, 0);
  for (int y = image.height - 1; y >= 0; --y) {
    for (int x = 0; x < image.width; ++x) {
      const std::uint32_t rgb = image.at(x, y);
      out.push_back(static_cast<unsigned char>(rgb & 0xFF));
      out.push_back(static_cast<unsigned char>((rgb >> 8) & 0xFF));
      out.push_back(static_cast<unsigned char>((rgb >> 16) & 0xFF));
    }
    for (auto pad = static_cast<std::uint32_t>(image.width) * 3; pad < row_bytes; ++pad) out.push_back(0);
  }
  std::filesystem::create_directories(path.parent_path());
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  if (!file) throw std::runtime_error("cannot write " + path.string());
}

Image read_bmp(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::vector<unsigned char> in((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (in.size() < 54 || in[0] != 'B' || in[1] != 'M') throw std::runtime_error(path.string() + ": not a BMP file");
  const auto offset = get32(in, 10);
  const auto width = static_cast<std::int32_t>(get32(in, 18));
  const auto height = static_cast<std::int32_t>(get32(in, 22));
  const auto bits = in[28] | in[29] << 8;
  if (bits != 24 || get32(in, 30) != 0 || width <= 0 || height == 0) {
    throw std::runtime_error(path.string() + ": not an uncompressed 24-bit BMP");
  }
  const int rows = height < 0 ? -height : height;
  const auto row_bytes = static_cast<std::size_t>((width * 3 + 3) / 4 * 4);
  if (in.size() < offset + row_bytes * static_cast<std::size_t>(rows))
    throw std::runtime_error(path.string() + ": too short");
  Image image(width, rows, 0);
  for (int r = 0; r < rows; ++r) {
    const int y = height < 0 ? r : rows - 1 - r;
    const std::size_t base = offset + row_bytes * static_cast<std::size_t>(r);
    for (int x = 0; x < width; ++x) {
      const std::size_t p = base + static_cast<std::size_t>(x) * 3;
      image.at(x, y) = static_cast<std::uint32_t>(in[p + 2]) << 16 | static_cast<std::uint32_t>(in[p + 1]) << 8 | in[p];
    }
  }
  return image;
}

void write_png(const Image& image, const std::filesystem::path& path, int scale) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, image.width * scale, image.height * scale);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < image.height * scale; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < image.width * scale; ++x) {
      std::uint32_t rgb = image.at(x / scale, y / scale);
      if (rgb == TRANSPARENT) rgb = ((x / 6 + y / 6) % 2) != 0 ? 0xFF00FF : 0xA000A0;  // magenta checker
      row[x] = rgb;
    }
  }
  cairo_surface_mark_dirty(surface);
  const auto status = cairo_surface_write_to_png(surface, path.c_str());
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace artwork
