// PNG files written with the host's fast settings read back as the same
// pixels Cairo's own writer gives.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "draw/png_file.h"
#include "runtime/panel.h"

namespace {

namespace fs = std::filesystem;
using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

fs::path temp_file(const std::string& name) {
  return fs::temp_directory_path() / ("png_file_test_" + std::to_string(::getpid()) + "_" + name);
}

// A picture with every kind of pixel the formats hold: opaque colours, and
// for ARGB32 clear, faint and half-covered premultiplied ones.
Surface test_picture(cairo_format_t format, int width = 37, int height = 5) {
  Surface surface(cairo_image_surface_create(format, width, height), cairo_surface_destroy);
  cairo_surface_flush(surface.get());
  unsigned char* data = cairo_image_surface_get_data(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint32_t alpha = format == CAIRO_FORMAT_ARGB32 ? static_cast<std::uint32_t>((x * 7 + y * 50) % 256) : 255;
      const auto premultiplied = [&](std::uint32_t c) { return c * alpha / 255; };
      const std::uint32_t pixel = alpha << 24 | premultiplied((x * 13u) % 256) << 16 |
                                  premultiplied((y * 61u) % 256) << 8 | premultiplied((x * y * 5u) % 256);
      std::memcpy(data + y * stride + x * 4, &pixel, 4);
    }
  }
  cairo_surface_mark_dirty(surface.get());
  return surface;
}

// The pixels of a PNG file as Cairo reads it.
std::string read_pixels(const fs::path& path, cairo_format_t& format) {
  Surface surface(cairo_image_surface_create_from_png(path.c_str()), cairo_surface_destroy);
  EXPECT_EQ(cairo_surface_status(surface.get()), CAIRO_STATUS_SUCCESS) << path;
  format = cairo_image_surface_get_format(surface.get());
  const int width = cairo_image_surface_get_width(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  std::string pixels;
  for (int y = 0; y < cairo_image_surface_get_height(surface.get()); ++y) {
    const auto* row = reinterpret_cast<const char*>(cairo_image_surface_get_data(surface.get()) + y * stride);
    pixels.append(row, static_cast<std::size_t>(width) * 4);
  }
  return pixels;
}

TEST(PngFile, ReadsBackAsCairosOwnWriterWritesForBothFormats) {
  // Heights that make one strip of rows, several, and strips of unequal
  // lengths (the rows are compressed in strips of at least 32, at most 4).
  const std::pair<int, int> sizes[] = {{37, 5}, {1, 1}, {37, 64}, {3, 97}, {37, 130}, {200, 777}};
  for (auto [width, height] : sizes) {
    for (cairo_format_t format : {CAIRO_FORMAT_RGB24, CAIRO_FORMAT_ARGB32}) {
      SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
      Surface picture = test_picture(format, width, height);
      const fs::path ours = temp_file("ours.png");
      const fs::path cairos = temp_file("cairos.png");
      panelhost::write_png_file(picture.get(), ours);
      ASSERT_EQ(cairo_surface_write_to_png(picture.get(), cairos.c_str()), CAIRO_STATUS_SUCCESS);
      cairo_format_t our_format{};
      cairo_format_t their_format{};
      const std::string our_pixels = read_pixels(ours, our_format);
      const std::string their_pixels = read_pixels(cairos, their_format);
      EXPECT_EQ(our_format, their_format) << "format " << format;
      EXPECT_EQ(our_pixels, their_pixels) << "format " << format;
      fs::remove(ours);
      fs::remove(cairos);
    }
  }
}

// The compressors are kept from one picture to the next: a picture written
// again after others of other sizes and formats gives the same file, byte for
// byte.
TEST(PngFile, APictureWrittenAgainAfterOthersGivesTheSameFile) {
  const auto bytes = [](const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  Surface first = test_picture(CAIRO_FORMAT_RGB24, 200, 777);
  const fs::path before = temp_file("before.png");
  const fs::path after = temp_file("after.png");
  const fs::path between = temp_file("between.png");
  panelhost::write_png_file(first.get(), before);
  Surface other = test_picture(CAIRO_FORMAT_ARGB32, 300, 900);
  panelhost::write_png_file(other.get(), between);
  Surface small = test_picture(CAIRO_FORMAT_RGB24, 3, 40);
  panelhost::write_png_file(small.get(), between);
  panelhost::write_png_file(first.get(), after);
  const std::string written = bytes(before);
  EXPECT_GT(written.size(), 8u);
  EXPECT_EQ(bytes(after), written);
  fs::remove(before);
  fs::remove(after);
  fs::remove(between);
}

TEST(PngFile, AFileThatCannotBeWrittenIsAnErrorNamingItAndLeavesNothing) {
  Surface picture = test_picture(CAIRO_FORMAT_RGB24);
  const fs::path blocker = temp_file("blocker");
  {
    std::FILE* file = std::fopen(blocker.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
  }
  const fs::path inside = blocker / "picture.png";  // a folder that is a file
  try {
    panelhost::write_png_file(picture.get(), inside);
    ADD_FAILURE() << "no error";
  } catch (const panelhost::HostError& error) {
    EXPECT_NE(std::string(error.what()).find(inside.string()), std::string::npos) << error.what();
  }
  EXPECT_FALSE(fs::exists(inside));
  fs::remove(blocker);
}

}  // namespace
