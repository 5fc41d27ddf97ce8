// The bitmap decoder's 8-bit forms: a colour table with plain rows, and rows
// run-length encoded (RLE8), as the modules' artwork is stored.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "draw/dib.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t BLACK = 0x000000;
constexpr std::uint32_t RED = 0xFF0000;
constexpr std::uint32_t GREEN = 0x00FF00;
constexpr std::uint32_t BLUE = 0x0000FF;

void set32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A DIB of 8 bits a pixel with the palette black, red, green, blue and the
// given pixel bytes after it.
Bytes dib8(int width, int height, std::uint32_t compression, const Bytes& pixels) {
  Bytes b(40 + 16, 0);
  set32(b, 0, 40);
  set32(b, 4, static_cast<std::uint32_t>(width));
  set32(b, 8, static_cast<std::uint32_t>(height));
  b[12] = 1;
  b[14] = 8;
  set32(b, 16, compression);
  set32(b, 20, static_cast<std::uint32_t>(pixels.size()));
  set32(b, 32, 4);
  const std::uint32_t palette[] = {BLACK, RED, GREEN, BLUE};
  for (std::size_t i = 0; i < 4; ++i) set32(b, 40 + i * 4, palette[i]);
  b.insert(b.end(), pixels.begin(), pixels.end());
  return b;
}

std::vector<std::uint32_t> decode(const Bytes& b) {
  std::string error;
  auto bitmap = panelhost::decode_dib(b, error);
  EXPECT_TRUE(bitmap.has_value()) << error;
  return bitmap ? bitmap->pixels : std::vector<std::uint32_t>{};
}

TEST(Dib8, PlainRowsAreBottomUpAndPaddedToFourBytes) {
  // 3 x 2: bottom row red green blue, top row blue black red; one pad byte each.
  const Bytes b = dib8(3, 2, 0, {1, 2, 3, 0, 3, 0, 1, 0});
  std::string error;
  auto bitmap = panelhost::decode_dib(b, error);
  ASSERT_TRUE(bitmap) << error;
  EXPECT_EQ(bitmap->bit_depth, 8);
  EXPECT_FALSE(bitmap->run_length);
  EXPECT_EQ(bitmap->pixels, (std::vector<std::uint32_t>{BLUE, BLACK, RED, RED, GREEN, BLUE}));
}

// Every RLE8 code in one picture: runs, a copied span with its pad byte, a
// move (whose skipped pixels take index 0), a short row ended early, the
// end of the bitmap before the top rows.
TEST(Dib8, RunLengthEncodedRowsDecodeEveryCode) {
  const Bytes pixels = {
      4, 1, 0, 0,              // bottom row: four red, end of line
      0, 3, 2, 3, 1, 0, 1, 2,  // copied span green blue red (padded), one green
      0, 0,                    // end of line
      0, 2, 2, 0, 2, 3,        // move right 2, then two blue
      0, 0,                    // end of line
      1, 1,                    // one red, then the row ends early
      0, 1,                    // end of bitmap: the top row stays index 0
  };
  std::string error;
  auto bitmap = panelhost::decode_dib(dib8(4, 5, 1, pixels), error);
  ASSERT_TRUE(bitmap) << error;
  EXPECT_TRUE(bitmap->run_length);
  const std::vector<std::uint32_t> want = {
      BLACK, BLACK, BLACK, BLACK,  // top row: never reached
      RED,   BLACK, BLACK, BLACK,  // ended early
      BLACK, BLACK, BLUE,  BLUE,   // after the move
      GREEN, BLUE,  RED,   GREEN,  // span and run
      RED,   RED,   RED,   RED,    // bottom row
  };
  EXPECT_EQ(bitmap->pixels, want);
  // A move up as well as right lands on the later row.
  EXPECT_EQ(decode(dib8(2, 2, 1, {0, 2, 1, 1, 1, 3, 0, 1})), (std::vector<std::uint32_t>{BLACK, BLUE, BLACK, BLACK}));
}

TEST(Dib8, DamagedRunLengthDataGivesOneError) {
  struct Case {
    const char* name;
    int width;
    int height;
    Bytes pixels;
    const char* error;
  };
  const Case cases[] = {
      {"run past the row", 4, 1, {5, 1, 0, 1}, "runs past the end of a row at byte 0"},
      {"span past the row", 2, 1, {0, 3, 1, 2, 3, 0, 0, 1}, "runs past the end of a row at byte 0"},
      {"run above the top row", 1, 1, {1, 1, 0, 0, 1, 1, 0, 1}, "runs past the end of a row at byte 4"},
      {"no end mark", 4, 1, {4, 1}, "ends without its end mark at byte 2"},
      {"no data at all", 4, 1, {}, "ends without its end mark at byte 0"},
      {"cut inside a span", 4, 1, {0, 4, 1, 2}, "ends inside a copied span at byte 0"},
      {"cut inside a move", 4, 1, {0, 2, 1}, "ends inside a move at byte 0"},
      {"move past the right edge", 4, 2, {0, 2, 5, 0, 0, 1}, "moves past the picture at byte 0"},
      {"move past the top", 4, 2, {0, 2, 0, 3, 0, 1}, "moves past the picture at byte 0"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(panelhost::decode_dib(dib8(c.width, c.height, 1, c.pixels), error)) << c.name;
    EXPECT_EQ(error, std::string("run-length encoded bitmap ") + c.error) << c.name;
    // Artwork is checked at load and decoded when drawn: the check walks the
    // runs as decoding does and refuses them the same way.
    std::string check_error;
    EXPECT_FALSE(panelhost::check_dib(dib8(c.width, c.height, 1, c.pixels), check_error)) << c.name;
    EXPECT_EQ(check_error, error) << c.name;
  }
  // Run-length rows are bottom-up only, and only at 8 bits.
  std::string error;
  EXPECT_FALSE(panelhost::decode_dib(dib8(1, -1, 1, {1, 1, 0, 1}), error));
  EXPECT_EQ(error, "run-length encoded bitmaps cannot be stored top row first");
  Bytes four_bits = dib8(2, 1, 1, {1, 1, 0, 1});
  four_bits[14] = 4;
  EXPECT_FALSE(panelhost::decode_dib(four_bits, error));
  EXPECT_EQ(error, "compressed bitmaps (method 1) are not supported");
}

// A colour index past the table reads as black (transparent), as a short
// table leaves it.
TEST(Dib8, IndexPastTheColourTableIsBlack) {
  EXPECT_EQ(decode(dib8(2, 1, 1, {1, 3, 1, 200, 0, 1})), (std::vector<std::uint32_t>{BLUE, BLACK}));
  EXPECT_EQ(decode(dib8(2, 1, 0, {200, 2, 0, 0})), (std::vector<std::uint32_t>{BLACK, GREEN}));
}

}  // namespace

namespace {

// Decoded into a larger picture (rows wider than the bitmap, as a drawing
// surface's may be), each row lands at its place and the rest of the picture
// is left as it was; plain and run-length rows alike, the skipped pixels of a
// move included.
TEST(Dib8, DecodedIntoWiderRowsLeavesThePaddingAlone) {
  constexpr std::uint32_t PADDING_MARK = 0xABCDEF;
  constexpr std::size_t WIDER = 5;
  const Bytes forms[] = {dib8(3, 2, 0, {1, 2, 3, 0, 3, 0, 1, 0}), dib8(3, 2, 1, {0, 2, 1, 1, 1, 3, 0, 1})};
  for (const Bytes& b : forms) {
    const std::vector<std::uint32_t> want = decode(b);
    ASSERT_EQ(want.size(), 6u);
    std::vector<std::uint32_t> picture(WIDER * 2, PADDING_MARK);
    std::string error;
    ASSERT_TRUE(panelhost::decode_dib_into(b, picture.data(), WIDER, error)) << error;
    for (std::size_t y = 0; y < 2; ++y) {
      for (std::size_t x = 0; x < WIDER; ++x) {
        EXPECT_EQ(picture[y * WIDER + x], x < 3 ? want[y * 3 + x] : PADDING_MARK) << x << "," << y;
      }
    }
  }
}

}  // namespace
