// The artwork tool's 8-bit pictures: palettes of at most 256 colours (exact
// where the picture has no more), RLE8 rows, and BMP files the host reads
// back pixel for pixel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "draw/dib.h"
#include "image.h"
#include "palette.h"

namespace {

using artwork::Image;
using artwork::IndexedImage;

constexpr std::uint32_t BLACK = artwork::TRANSPARENT;
constexpr std::uint32_t NEAR_BLACK = artwork::NEAR_BLACK;

// Every pixel of the indexed picture equals the original's.
void expect_exact(const Image& image, const IndexedImage& indexed) {
  ASSERT_EQ(indexed.width, image.width);
  ASSERT_EQ(indexed.height, image.height);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) ASSERT_EQ(indexed.colour_at(x, y), image.at(x, y)) << x << ", " << y;
  }
}

// 256 colours in all with black and near-black: every one kept as it is.
TEST(ArtworkPalette, AtMost256ColoursAreKeptExactly) {
  Image image(64, 8, BLACK);
  for (int i = 0; i < 254; ++i)
    image.pixels[static_cast<std::size_t>(i) + 2] = 0x400080u | static_cast<std::uint32_t>(i) << 8;
  image.pixels[300] = NEAR_BLACK;
  const IndexedImage indexed = artwork::to_indexed(image);
  EXPECT_EQ(indexed.palette.size(), 256u);
  expect_exact(image, indexed);
  EXPECT_EQ(indexed.palette[0], BLACK);
  EXPECT_EQ(indexed.palette[1], NEAR_BLACK);
}

// An antialiased ramp of 600 colours between two hues, with transparent and
// near-black pixels among it: reduced to 256 entries, black and near-black
// exact and given to no other colour, every other colour close.
TEST(ArtworkPalette, MoreColoursAreReducedWithBlackAndNearBlackExact) {
  Image image(600, 6, BLACK);
  for (int x = 0; x < 600; ++x) {
    const auto r = static_cast<std::uint32_t>(20 + x * 230 / 599);
    const auto g = static_cast<std::uint32_t>(200 - x * 190 / 599);
    const auto b = static_cast<std::uint32_t>(x % 5);  // a hint of blue in every colour
    for (int y = 1; y < 5; ++y) image.at(x, y) = r << 16 | g << 8 | b;
    image.at(x, 5) = x % 2 == 0 ? NEAR_BLACK : 0x020202;  // dark, but not near-black
  }
  std::set<std::uint32_t> colours(image.pixels.begin(), image.pixels.end());
  ASSERT_GT(colours.size(), 256u);

  const IndexedImage indexed = artwork::to_indexed(image);
  ASSERT_LE(indexed.palette.size(), 256u);
  int worst = 0;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const std::uint32_t was = image.at(x, y);
      const std::uint32_t now = indexed.colour_at(x, y);
      if (was == BLACK || was == NEAR_BLACK) {
        ASSERT_EQ(now, was) << x << ", " << y;
        continue;
      }
      ASSERT_NE(now, BLACK) << "a shown pixel became transparent at " << x << ", " << y;
      ASSERT_NE(now, NEAR_BLACK) << "a colour took the travel windows' near-black at " << x << ", " << y;
      for (int shift = 0; shift < 24; shift += 8) {
        worst = std::max(worst,
                         std::abs(static_cast<int>((was >> shift) & 0xFF) - static_cast<int>((now >> shift) & 0xFF)));
      }
    }
  }
  EXPECT_LE(worst, 3) << "largest channel error";
}

std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The BMP file the tool writes, read back by the host's decoder.
panelhost::Bitmap write_and_decode(const Image& image, const std::string& name, std::size_t* file_size = nullptr) {
  const auto path = std::filesystem::temp_directory_path() / ("artwork_palette_test_" + name + ".bmp");
  artwork::write_bmp(image, path);
  const auto bytes = read_file(path);
  std::filesystem::remove(path);
  if (file_size != nullptr) *file_size = bytes.size();
  std::string error;
  auto bitmap = panelhost::decode_bmp_file(bytes, error);
  EXPECT_TRUE(bitmap) << error;
  return bitmap ? *bitmap : panelhost::Bitmap{};
}

// Rows that exercise every way the encoder splits a row: runs longer than a
// code holds, lone pixels, pairs, spans of odd and even length, pairs inside
// spans, a row of one colour, a row that ends in a span.
TEST(ArtworkPalette, RunLengthRowsReadBackPixelForPixel) {
  const std::vector<std::vector<int>> rows = {
      std::vector<int>(600, 3),                                // runs of 255, 255, 90
      {1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2},  // one long span
      {5, 6, 7, 7, 8, 9, 9, 9, 9, 1},                          // span with a pair, a run, a lone pixel
      {4, 4, 5, 6, 6, 7},                                      // pair, lone, pair, lone
      {1, 2, 3, 4, 5},                                         // odd span at the row's end
  };
  const std::uint32_t colours[] = {BLACK,    NEAR_BLACK, 0xFF0000, 0x00FF00, 0x0000FF,
                                   0xFFFF00, 0x00FFFF,   0xFF00FF, 0x808080, 0xFFFFFF};
  for (std::size_t r = 0; r < rows.size(); ++r) {
    Image image(static_cast<int>(rows[r].size()), 3, BLACK);
    for (int y = 0; y < 3; ++y) {
      for (std::size_t x = 0; x < rows[r].size(); ++x) {
        // Each of the three rows shifted, so that rows differ.
        image.at(static_cast<int>(x), y) =
            colours[(static_cast<std::size_t>(rows[r][x]) + static_cast<std::size_t>(y)) % 10];
      }
    }
    const IndexedImage indexed = artwork::to_indexed(image);
    expect_exact(image, indexed);
    // Encoded and decoded by the host, independent of which form the file took.
    std::vector<std::uint8_t> dib(40 + indexed.palette.size() * 4, 0);
    auto put32 = [&](std::size_t at, std::uint32_t v) {
      for (int i = 0; i < 4; ++i) dib[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    put32(0, 40);
    put32(4, static_cast<std::uint32_t>(image.width));
    put32(8, static_cast<std::uint32_t>(image.height));
    dib[12] = 1;
    dib[14] = 8;
    put32(16, 1);
    put32(32, static_cast<std::uint32_t>(indexed.palette.size()));
    for (std::size_t i = 0; i < indexed.palette.size(); ++i) put32(40 + i * 4, indexed.palette[i]);
    const auto encoded = artwork::encode_rle8(indexed);
    dib.insert(dib.end(), encoded.begin(), encoded.end());
    std::string error;
    const auto bitmap = panelhost::decode_dib(dib, error);
    ASSERT_TRUE(bitmap) << "row " << r << ": " << error;
    EXPECT_EQ(bitmap->pixels, image.pixels) << "row " << r;
  }
}

// Flat pictures are stored run-length encoded and far smaller than 24 bits;
// noisy ones as plain 8-bit rows. Either way the host reads every pixel.
TEST(ArtworkPalette, BmpFilesTakeTheSmallerFormAndReadBackExactly) {
  Image flat(300, 200, BLACK);
  for (int y = 50; y < 150; ++y) {
    for (int x = 20; x < 280; ++x) flat.at(x, y) = y < 100 ? NEAR_BLACK : 0x336699;
  }
  std::size_t flat_size = 0;
  const panelhost::Bitmap flat_back = write_and_decode(flat, "flat", &flat_size);
  EXPECT_EQ(flat_back.bit_depth, 8);
  EXPECT_TRUE(flat_back.run_length);
  EXPECT_EQ(flat_back.pixels, flat.pixels);
  EXPECT_LT(flat_size, 300u * 200u / 20u);

  Image noisy(37, 23, BLACK);  // odd width: plain rows carry padding
  std::uint32_t seed = 12345;
  for (auto& p : noisy.pixels) {
    seed = seed * 1103515245u + 12345u;
    p = (seed >> 16) % 7 * 0x202020u;
  }
  const panelhost::Bitmap noisy_back = write_and_decode(noisy, "noisy");
  EXPECT_EQ(noisy_back.bit_depth, 8);
  EXPECT_FALSE(noisy_back.run_length);
  EXPECT_EQ(noisy_back.pixels, noisy.pixels);
}

}  // namespace
