/*
 * Turns a 32-bit picture into an 8-bit palette picture and encodes it as BMP RLE8. to_indexed
 * counts colours with the top byte ignored, puts the FIXED colours first, and keeps every other
 * colour exactly when they fit in the remaining slots. Otherwise median_cut picks starting colours
 * and a few rounds of k-means move them, with nearest() and distance() sharing the eye weights in
 * WEIGHT. Both mean() and the k-means update turn pure black into NEAR_BLACK so no chosen colour
 * lands on the transparent entry. encode_rle8 then writes the indices bottom row first.
 */
#include "palette.h"

#include <algorithm>
#include <array>
#include <limits>
#include <span>
#include <stdexcept>
#include <unordered_map>

namespace artwork {

namespace {

constexpr std::size_t MAX_COLOURS = 256;
// The order here fixes their palette indices, 0 then 1.
constexpr std::uint32_t FIXED[] = {TRANSPARENT, NEAR_BLACK};
constexpr int K_MEANS_ROUNDS = 6;

struct Entry {
  std::array<int, 3> rgb;  // red, green, blue
  std::uint64_t count;
};

std::array<int, 3> channels(std::uint32_t colour) {
  return {static_cast<int>((colour >> 16) & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
          static_cast<int>(colour & 0xFF)};
}

// pack and channels are inverses for any colour below 0x1000000.
std::uint32_t pack(const std::array<int, 3>& c) {
  return static_cast<std::uint32_t>(c[0]) << 16 | static_cast<std::uint32_t>(c[1]) << 8 |
         static_cast<std::uint32_t>(c[2]);
}

// Squared distance with the eye's weights: green counts most, blue least.
constexpr std::array<int, 3> WEIGHT = {3, 4, 2};

// The largest total is (3 + 4 + 2) * 255 * 255 = 585225, well inside int.
int distance(const std::array<int, 3>& a, const std::array<int, 3>& b) {
  int total = 0;
  for (std::size_t c = 0; c < 3; ++c) total += WEIGHT[c] * (a[c] - b[c]) * (a[c] - b[c]);
  return total;
}

// The population-weighted mean of entries, never pure black (the entries are
// never black, but a mean of very dark ones could round to it).
std::uint32_t mean(std::span<const Entry> entries) {
  std::array<std::uint64_t, 3> sum = {0, 0, 0};
  std::uint64_t count = 0;
  for (const Entry& e : entries) {
    for (std::size_t c = 0; c < 3; ++c) sum[c] += static_cast<std::uint64_t>(e.rgb[c]) * e.count;
    count += e.count;
  }
  std::array<int, 3> m{};
  // Adding half the count rounds to nearest; each box median_cut passes holds at least one entry
  // with a count of at least one, so count is never zero.
  for (std::size_t c = 0; c < 3; ++c) m[c] = static_cast<int>((sum[c] + count / 2) / count);
  const std::uint32_t colour = pack(m);
  return colour == TRANSPARENT ? NEAR_BLACK : colour;
}

struct Box {
  std::size_t begin;
  std::size_t end;
  std::size_t channel = 0;  // the widest
  // The widest channel's span times its weight, and the box's total pixel count, which together
  // rank boxes for splitting.
  int range = 0;
  std::uint64_t count = 0;
};

Box measure(const std::vector<Entry>& entries, std::size_t begin, std::size_t end) {
  Box box{begin, end};
  for (std::size_t c = 0; c < 3; ++c) {
    // Low and high start at opposite ends so any entry replaces them.
    int low = 255, high = 0;
    for (std::size_t i = begin; i < end; ++i) {
      low = std::min(low, entries[i].rgb[c]);
      high = std::max(high, entries[i].rgb[c]);
    }
    // Weighted as the distance is, so the split goes where the eye sees most.
    const int range = (high - low) * WEIGHT[c];
    // The strict comparison keeps the earlier channel on ties: red spanning 40 (120 weighted)
    // beats green spanning 30 (also 120).
    if (range > box.range) {
      box.range = range;
      box.channel = c;
    }
  }
  for (std::size_t i = begin; i < end; ++i) box.count += entries[i].count;
  return box;
}

// Median cut of the entries into at most `wanted` colours.
std::vector<std::uint32_t> median_cut(std::vector<Entry>& entries, std::size_t wanted) {
  std::vector<Box> boxes = {measure(entries, 0, entries.size())};
  while (boxes.size() < wanted) {
    // Split the box whose widest side, times its population, is largest.
    auto worst = std::max_element(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) {
      // The product is taken in double so range times a large pixel count cannot overflow.
      return static_cast<double>(a.range) * static_cast<double>(a.count) <
             static_cast<double>(b.range) * static_cast<double>(b.count);
    });
    // The loop can therefore stop with fewer colours than wanted.
    if (worst->range == 0) break;  // every box holds one colour
    const Box box = *worst;
    const auto first = entries.begin() + static_cast<std::ptrdiff_t>(box.begin);
    const auto last = entries.begin() + static_cast<std::ptrdiff_t>(box.end);
    // Ties on the channel are broken by packed colour, so the order and the cut do not depend on
    // how the entries were left by earlier sorts.
    std::sort(first, last, [&](const Entry& a, const Entry& b) {
      return a.rgb[box.channel] != b.rgb[box.channel] ? a.rgb[box.channel] < b.rgb[box.channel]
                                                      : pack(a.rgb) < pack(b.rgb);
    });
    // The weighted median, keeping at least one entry on each side.
    std::uint64_t seen = 0;
    // The cut falls after the entry that brings the count to half, and the loop never passes the
    // last entry: counts 5, 1, 1, 1 (total 8) reach 5 at once, 10 >= 8, so cut is begin + 1.
    std::size_t cut = box.begin + 1;
    for (std::size_t i = box.begin; i + 1 < box.end; ++i) {
      seen += entries[i].count;
      cut = i + 1;
      if (seen * 2 >= box.count) break;
    }
    *worst = measure(entries, box.begin, cut);
    boxes.push_back(measure(entries, cut, box.end));
  }
  std::vector<std::uint32_t> palette;
  for (const Box& box : boxes) {
    // Each palette colour is the weighted mean of its box.
    palette.push_back(mean(std::span<const Entry>(entries).subspan(box.begin, box.end - box.begin)));
  }
  return palette;
}

// Only strictly smaller distances replace best, so ties go to the lower index.
std::size_t nearest(const std::vector<std::array<int, 3>>& palette, const std::array<int, 3>& colour) {
  std::size_t best = 0;
  int best_distance = std::numeric_limits<int>::max();
  for (std::size_t i = 0; i < palette.size(); ++i) {
    const int d = distance(palette[i], colour);
    if (d < best_distance) {
      best_distance = d;
      best = i;
    }
  }
  return best;
}

bool is_fixed(std::uint32_t colour) { return std::find(std::begin(FIXED), std::end(FIXED), colour) != std::end(FIXED); }

}  // namespace

IndexedImage to_indexed(const Image& image) {
  std::unordered_map<std::uint32_t, std::uint64_t> histogram;
  // The top byte is masked off, so colours differing only there share one entry.
  for (std::uint32_t pixel : image.pixels) ++histogram[pixel & 0xFFFFFF];
  std::vector<Entry> free;  // every colour but the fixed ones, in colour order
  for (const auto& [colour, count] : histogram) {
    if (!is_fixed(colour)) free.push_back({channels(colour), count});
  }
  // Sorting makes the palette and the median cut repeatable, since unordered_map order is
  // unspecified.
  std::sort(free.begin(), free.end(), [](const Entry& a, const Entry& b) { return pack(a.rgb) < pack(b.rgb); });

  IndexedImage out;
  out.width = image.width;
  out.height = image.height;
  out.palette.assign(std::begin(FIXED), std::end(FIXED));
  std::unordered_map<std::uint32_t, std::uint8_t> index_of;
  // index_of maps each 24-bit colour to its palette index, the fixed colours taking theirs first.
  for (std::size_t i = 0; i < out.palette.size(); ++i) index_of[out.palette[i]] = static_cast<std::uint8_t>(i);
  const std::size_t room = MAX_COLOURS - out.palette.size();
  if (free.size() <= room) {
    for (const Entry& e : free) {
      index_of[pack(e.rgb)] = static_cast<std::uint8_t>(out.palette.size());
      out.palette.push_back(pack(e.rgb));
    }
  } else {
    // The free entries are reordered in place by the cut.
    std::vector<std::uint32_t> chosen = median_cut(free, room);
    std::vector<std::array<int, 3>> centres;
    for (std::uint32_t c : chosen) centres.push_back(channels(c));
    // k-means: move each entry to the mean of the colours nearest to it.
    std::vector<std::size_t> owner(free.size());
    for (int round = 0; round < K_MEANS_ROUNDS; ++round) {
      std::vector<std::array<std::uint64_t, 3>> sums(centres.size(), {0, 0, 0});
      std::vector<std::uint64_t> counts(centres.size(), 0);
      for (std::size_t i = 0; i < free.size(); ++i) {
        owner[i] = nearest(centres, free[i].rgb);
        for (std::size_t c = 0; c < 3; ++c)
          sums[owner[i]][c] += static_cast<std::uint64_t>(free[i].rgb[c]) * free[i].count;
        counts[owner[i]] += free[i].count;
      }
      for (std::size_t k = 0; k < centres.size(); ++k) {
        // A centre that owns no colour this round keeps its old position.
        if (counts[k] == 0) continue;
        for (std::size_t c = 0; c < 3; ++c) centres[k][c] = static_cast<int>((sums[k][c] + counts[k] / 2) / counts[k]);
        // A centre may equal NEAR_BLACK after this, duplicating entry 1 in colour while keeping
        // its own index.
        if (pack(centres[k]) == TRANSPARENT) centres[k] = channels(NEAR_BLACK);
      }
    }
    // Colours are matched once more against the final centres, because owner was computed before
    // the last update moved them.
    for (std::size_t i = 0; i < free.size(); ++i) {
      const std::size_t k = nearest(centres, free[i].rgb);
      index_of[pack(free[i].rgb)] = static_cast<std::uint8_t>(out.palette.size() + k);
    }
    // Centre k lands at index palette size + k, the same offsets used just above.
    for (const auto& c : centres) out.palette.push_back(pack(c));
  }
  out.indices.reserve(image.pixels.size());
  // Every image colour is in index_of, as a fixed colour, an exact entry or a mapped one, so at()
  // finds it.
  for (std::uint32_t pixel : image.pixels) out.indices.push_back(index_of.at(pixel & 0xFFFFFF));
  return out;
}

std::vector<std::uint8_t> encode_rle8(const IndexedImage& image) {
  const auto w = static_cast<std::size_t>(image.width);
  std::vector<std::uint8_t> out;
  // BMP stores rows bottom first, so y counts down from the last row.
  for (int y = image.height - 1; y >= 0; --y) {
    const std::uint8_t* row = image.indices.data() + static_cast<std::size_t>(y) * w;
    // Length of the equal-index run starting at i, capped at 255 and at the row end.
    auto run_at = [&](std::size_t i) {
      std::size_t n = 1;
      while (i + n < w && n < 255 && row[i + n] == row[i]) ++n;
      return n;
    };
    std::size_t i = 0;
    while (i < w) {
      const std::size_t run = run_at(i);
      if (run >= 2) {
        // Encoded run: a count byte followed by the repeated index.
        out.push_back(static_cast<std::uint8_t>(run));
        out.push_back(row[i]);
        i += run;
        continue;
      }
      // A stretch without runs of three, up to 255 long.
      std::size_t end = i + 1;
      while (end < w && end - i < 255 && run_at(end) < 3) ++end;
      const std::size_t n = end - i;
      if (n < 3) {
        // Too short for a copied span (codes 1 and 2 are escapes).
        for (std::size_t k = i; k < end; ++k) {
          // Each pixel is written as a run of one.
          out.push_back(1);
          out.push_back(row[k]);
        }
      } else {
        // Absolute mode: a zero, the count and the indices, padded at 574 to an even length.
        out.push_back(0);
        out.push_back(static_cast<std::uint8_t>(n));
        out.insert(out.end(), row + i, row + end);
        if (n % 2 != 0) out.push_back(0);
      }
      i = end;
    }
    out.push_back(0);
    out.push_back(y == 0 ? 1 : 0);  // end of bitmap after the top row, else end of line
  }
  // A picture with no rows still needs the end-of-bitmap mark.
  if (image.height == 0) {
    out.push_back(0);
    out.push_back(1);
  }
  return out;
}

}  // namespace artwork
