#include "draw/png_file.h"

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "runtime/output_file.h"
#include "runtime/panel.h"

namespace panelhost {

namespace {

// One row of the surface as PNG bytes: RGB, or RGBA with the colours
// un-premultiplied.
void convert_row(const std::uint32_t* in, int width, bool alpha, std::uint8_t* out) {
  for (int x = 0; x < width; ++x) {
    const std::uint32_t pixel = in[x];
    std::uint32_t r = (pixel >> 16) & 0xFF;
    std::uint32_t g = (pixel >> 8) & 0xFF;
    std::uint32_t b = pixel & 0xFF;
    if (alpha) {
      const std::uint32_t a = pixel >> 24;
      if (a != 0 && a != 255) {
        r = (r * 255 + a / 2) / a;
        g = (g * 255 + a / 2) / a;
        b = (b * 255 + a / 2) / a;
      }
      *out++ = static_cast<std::uint8_t>(r);
      *out++ = static_cast<std::uint8_t>(g);
      *out++ = static_cast<std::uint8_t>(b);
      *out++ = static_cast<std::uint8_t>(a);
    } else {
      *out++ = static_cast<std::uint8_t>(r);
      *out++ = static_cast<std::uint8_t>(g);
      *out++ = static_cast<std::uint8_t>(b);
    }
  }
}

struct PngInput {
  const unsigned char* data = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
  bool alpha = false;
  std::uint8_t* row = nullptr;  // room for one converted row
};

// libpng reports errors by longjmp; nothing here has a destructor to skip.
bool encode(std::FILE* file, const PngInput& in) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(in.width), static_cast<png_uint_32>(in.height), 8,
               in.alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 1);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_write_info(png, info);
  for (int y = 0; y < in.height; ++y) {
    convert_row(reinterpret_cast<const std::uint32_t*>(in.data + static_cast<std::ptrdiff_t>(y) * in.stride), in.width,
                in.alpha, in.row);
    png_write_row(png, in.row);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

void write_png_file(cairo_surface_t* surface, const std::filesystem::path& path) {
  cairo_surface_flush(surface);
  const cairo_format_t format = cairo_image_surface_get_format(surface);
  std::error_code error;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), error);
  if (format != CAIRO_FORMAT_RGB24 && format != CAIRO_FORMAT_ARGB32) {
    if (cairo_surface_write_to_png(surface, path.c_str()) != CAIRO_STATUS_SUCCESS) {
      throw HostError("cannot write picture '" + path.string() + "'");
    }
    return;
  }
  PngInput in;
  in.data = cairo_image_surface_get_data(surface);
  in.width = cairo_image_surface_get_width(surface);
  in.height = cairo_image_surface_get_height(surface);
  in.stride = cairo_image_surface_get_stride(surface);
  in.alpha = format == CAIRO_FORMAT_ARGB32;
  std::vector<std::uint8_t> row(static_cast<std::size_t>(in.width) * (in.alpha ? 4 : 3));
  in.row = row.data();
  if (in.data == nullptr || in.width <= 0 || in.height <= 0) {
    throw HostError("cannot write picture '" + path.string() + "': the picture is empty");
  }
  write_file_atomically(path, [&](const std::filesystem::path& temporary) {
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) throw HostError("cannot write picture '" + path.string() + "'");
    const bool encoded = encode(file, in);
    if (std::fclose(file) != 0 || !encoded) throw HostError("cannot write picture '" + path.string() + "'");
  });
}

}  // namespace panelhost
