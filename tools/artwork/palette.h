// Pictures in 8 bits: each bitmap gets its own palette of at most 256
// colours, and is stored run-length encoded (RLE8) when that is smaller.
//
// A picture of at most 256 colours keeps every colour exactly. One with more
// (antialiased dial faces and lamps) is reduced by median cut, refined by a
// few rounds of k-means, in RGB weighted for the eye. Pure black (the
// transparent colour) and near-black (0x010101, the travel windows and the
// lifted black of drawn parts) always keep palette entries 0 and 1 and are
// never given to any other colour, so transparency and the travel windows
// come through exactly.
#pragma once

#include <cstdint>
#include <vector>

#include "image.h"

namespace artwork {

struct IndexedImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> palette;  // 0x00RRGGBB, at most 256
  std::vector<std::uint8_t> indices;   // width * height, top row first

  std::uint32_t colour_at(int x, int y) const {
    return palette[indices[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                           static_cast<std::size_t>(x)]];
  }
};

IndexedImage to_indexed(const Image& image);

// RLE8 pixel data as a BMP stores it: rows from the bottom, each closed by an
// end-of-line mark, the last by the end-of-bitmap mark. Runs of two or more
// equal indices are encoded runs; other stretches of three or more are
// copied spans.
std::vector<std::uint8_t> encode_rle8(const IndexedImage& image);

}  // namespace artwork
