// PNG files written with the host's fast settings read back as the same
// pixels Cairo's own writer gives.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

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

// Writes the picture to `ours` and with Cairo's own writer beside it, and
// expects both to read back as the same pixels, ours in the picture's own
// format (Cairo's writer drops the alpha of a picture that is all opaque).
void expect_as_cairos_writer_writes(cairo_surface_t* picture, const fs::path& ours) {
  const fs::path cairos = temp_file("cairos.png");
  panelhost::write_png_file(picture, ours);
  ASSERT_EQ(cairo_surface_write_to_png(picture, cairos.c_str()), CAIRO_STATUS_SUCCESS);
  cairo_format_t our_format{};
  cairo_format_t their_format{};
  const std::string our_pixels = read_pixels(ours, our_format);
  const std::string their_pixels = read_pixels(cairos, their_format);
  EXPECT_EQ(our_format, cairo_image_surface_get_format(picture));
  EXPECT_EQ(our_pixels, their_pixels);
  fs::remove(cairos);
}

TEST(PngFile, ReadsBackAsCairosOwnWriterWritesForBothFormats) {
  // Heights that make one strip of rows, several, and strips of unequal
  // lengths (the rows are compressed in strips of at least 32, at most 4).
  const std::pair<int, int> sizes[] = {{37, 5}, {1, 1}, {37, 64}, {3, 97}, {37, 130}, {200, 777}};
  for (auto [width, height] : sizes) {
    for (cairo_format_t format : {CAIRO_FORMAT_RGB24, CAIRO_FORMAT_ARGB32}) {
      SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height) + ", format " + std::to_string(format));
      Surface picture = test_picture(format, width, height);
      const fs::path ours = temp_file("ours.png");
      expect_as_cairos_writer_writes(picture.get(), ours);
      fs::remove(ours);
    }
  }
}

// The file's compressed stream, its IDAT chunks joined.
std::string compressed_stream(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string stream;
  for (std::size_t at = 8; at + 12 <= file.size();) {
    std::uint32_t length = 0;
    for (int i = 0; i < 4; ++i)
      length = length << 8 | static_cast<unsigned char>(file[at + static_cast<std::size_t>(i)]);
    if (file.compare(at + 4, 4, "IDAT") == 0) stream += file.substr(at + 8, length);
    at += 12 + length;
  }
  return stream;
}

// Pictures of what the panel's are made of, each drawn by a function of the
// pixel: runs longer than a match, rows that repeat the one above (across
// the strips' borders too), bytes whose counts give the deepest codes a
// compressor can be led to, and RGB24 pixels whose unused top byte differs.
struct Fixture {
  const char* name;
  cairo_format_t format;
  int width;
  int height;
  std::function<std::uint32_t(int x, int y)> pixel;
};

// Red and green bytes counted as the Fibonacci numbers 2, 3, 5, ... 2584, in
// a fixed shuffled order, in one row of 3,381 pixels: with the row's filter
// byte and the end of the block (once each) these are the counts that make
// the deepest Huffman code, 16 bits for the rarest, past deflate's 15, which
// the compressor must limit. Blue
// alternates, so that no pixel repeats the one to its left and every byte is
// a literal.
std::vector<std::uint32_t> fibonacci_pixels() {
  std::vector<std::uint8_t> bytes;
  for (std::uint32_t count = 2, next = 3, value = 0; value < 16; ++value) {
    bytes.insert(bytes.end(), count, static_cast<std::uint8_t>(1 + value * 13));
    const std::uint32_t sum = count + next;
    count = next;
    next = sum;
  }
  std::shuffle(bytes.begin(), bytes.end(), std::mt19937(7));
  std::vector<std::uint32_t> pixels;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    pixels.push_back(std::uint32_t{bytes[i]} << 16 | std::uint32_t{bytes[i + 1]} << 8);
  }
  return pixels;
}

TEST(PngFile, PicturesOfRunsAndRepeatedRowsReadBackAsCairosOwnWriterWrites) {
  static const std::vector<std::uint32_t> fibonacci = fibonacci_pixels();
  const Fixture fixtures[] = {
      {"one colour", CAIRO_FORMAT_RGB24, 1000, 70, [](int, int) { return 0x123456u; }},
      {"vertical stripes", CAIRO_FORMAT_RGB24, 301, 130,
       [](int x, int) { return static_cast<std::uint32_t>(x * 2654435761u) & 0xFFFFFF; }},
      {"unused top byte", CAIRO_FORMAT_RGB24, 120, 40,
       [](int x, int y) { return static_cast<std::uint32_t>((x * 31 + y * 17) % 251) << 24 | 0x406080u; }},
      {"bars and noise", CAIRO_FORMAT_RGB24, 257, 99,
       [](int x, int y) {
         return (x / 40 + y / 30) % 3 == 0 ? static_cast<std::uint32_t>((x * 7919 + y * 104729) % 16777213) : 0xA0A0A0u;
       }},
      {"Fibonacci byte counts", CAIRO_FORMAT_RGB24, 3381, 1,
       [](int x, int) { return fibonacci[static_cast<std::size_t>(x)] | (x % 2 == 0 ? 7u : 11u); }},
      // Runs that differ in their alpha alone.
      {"translucent runs", CAIRO_FORMAT_ARGB32, 500, 66,
       [](int x, int y) { return (x / 100 + y / 20) % 2 == 0 ? 0x80102030u : 0xFF102030u; }},
      // Rows of 32,801 bytes: the row above is beyond deflate's reach.
      {"rows wider than the window", CAIRO_FORMAT_ARGB32, 8200, 3, [](int, int) { return 0xFF336699u; }},
  };
  for (const Fixture& fixture : fixtures) {
    SCOPED_TRACE(fixture.name);
    Surface picture(cairo_image_surface_create(fixture.format, fixture.width, fixture.height), cairo_surface_destroy);
    cairo_surface_flush(picture.get());
    unsigned char* data = cairo_image_surface_get_data(picture.get());
    const int stride = cairo_image_surface_get_stride(picture.get());
    for (int y = 0; y < fixture.height; ++y) {
      for (int x = 0; x < fixture.width; ++x) {
        const std::uint32_t pixel = fixture.pixel(x, y);
        std::memcpy(data + y * stride + x * 4, &pixel, 4);
      }
    }
    cairo_surface_mark_dirty(picture.get());
    const fs::path ours = temp_file("ours.png");
    expect_as_cairos_writer_writes(picture.get(), ours);
    // The stream is whole, its checksum right, and it holds every row.
    const std::string stream = compressed_stream(ours);
    const std::size_t rows_bytes =
        static_cast<std::size_t>(fixture.height) *
        (1 + static_cast<std::size_t>(fixture.width) * (fixture.format == CAIRO_FORMAT_ARGB32 ? 4 : 3));
    std::vector<Bytef> rows(rows_bytes + 1);
    uLongf size = static_cast<uLongf>(rows.size());
    EXPECT_EQ(uncompress(rows.data(), &size, reinterpret_cast<const Bytef*>(stream.data()),
                         static_cast<uLong>(stream.size())),
              Z_OK);
    EXPECT_EQ(size, rows_bytes);
    fs::remove(ours);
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
