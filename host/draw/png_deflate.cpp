#include "draw/png_deflate.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>

namespace panelhost {

namespace {

// One row of the surface as PNG bytes after its filter byte: RGB, or RGBA
// with the colours un-premultiplied (a loop for each, not a test a pixel).
template <bool ALPHA>
void convert_row(const std::uint32_t* in, int width, std::uint8_t* out) {
  for (int x = 0; x < width; ++x) {
    const std::uint32_t pixel = in[x];
    std::uint32_t r = (pixel >> 16) & 0xFF;
    std::uint32_t g = (pixel >> 8) & 0xFF;
    std::uint32_t b = pixel & 0xFF;
    if constexpr (ALPHA) {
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

#if defined(__SSE2__)
// The sum of the four 32-bit lanes.
std::uint32_t lanes(__m128i v) {
  alignas(16) std::uint32_t lane[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(lane), v);
  return lane[0] + lane[1] + lane[2] + lane[3];
}
#endif

// The adler-32 checksum (RFC 1950) continued over `size` bytes. With SSE2
// each 32 bytes are summed at once (their sum, and their sum weighted by
// place, which the running sum of sums gains): about a tenth of the
// instructions of the byte-by-byte loop, the same result.
std::uint32_t adler32_of(std::uint32_t adler, const std::uint8_t* data, std::size_t size) {
  constexpr std::uint32_t BASE = 65521;
  // Bytes before the sums must be reduced to stay within 32 bits.
  constexpr std::size_t NMAX = 5552;
  std::uint32_t a = adler & 0xFFFF;
  std::uint32_t b = adler >> 16;
  while (size > 0) {
    std::size_t n = std::min(size, NMAX);
    size -= n;
#if defined(__SSE2__)
    if (n >= 32) {
      const __m128i zero = _mm_setzero_si128();
      const __m128i weights_high = _mm_setr_epi16(32, 31, 30, 29, 28, 27, 26, 25);
      const __m128i weights_low = _mm_setr_epi16(24, 23, 22, 21, 20, 19, 18, 17);
      const __m128i weights_high2 = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
      const __m128i weights_low2 = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
      __m128i sums = zero;      // the bytes' sum, in two 64-bit halves
      __m128i weighted = zero;  // their weighted sums, in four 32-bit lanes
      __m128i a_times = zero;   // 32 x a before each block, in its lanes
      std::uint32_t blocks = 0;
      const std::uint32_t a_start = a;
      while (n >= 32) {
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
        const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16));
        a_times = _mm_add_epi32(a_times, sums);
        sums = _mm_add_epi64(sums, _mm_add_epi64(_mm_sad_epu8(first, zero), _mm_sad_epu8(second, zero)));
        weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(first, zero), weights_high));
        weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(first, zero), weights_low));
        weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(second, zero), weights_high2));
        weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(second, zero), weights_low2));
        data += 32;
        n -= 32;
        ++blocks;
      }
      // Each block adds 32 x (a before it) to b: a_start for every block,
      // and the bytes of the blocks before it.
      // (In 64 bits: the sums of sums of 5552 bytes pass 2^32.)
      b = static_cast<std::uint32_t>((b + 32ull * blocks * a_start + 32ull * lanes(a_times) + lanes(weighted)) % BASE);
      a += lanes(sums);
    }
#endif
    for (; n > 0; --n) {
      a += *data++;
      b += a;
    }
    a %= BASE;
    b %= BASE;
  }
  return b << 16 | a;
}

// adler32_of continued over a row of RGB24 pixels as PNG bytes: the filter
// byte 0, then each pixel's red, green and blue, read from the pixels
// themselves (no row of bytes made). With SSE2 four pixels at once, each
// byte weighted by its place as above.
std::uint32_t adler32_of_rgb_row(std::uint32_t adler, const std::uint32_t* pixels, int width) {
  constexpr std::uint32_t BASE = 65521;
  // Pixels before the sums are reduced: 5544 bytes, within adler-32's 5552.
  constexpr int CHUNK = 1848;
  std::uint32_t a = adler & 0xFFFF;
  std::uint32_t b = (adler >> 16) + a;  // the filter byte, 0
  for (int left = width; left > 0;) {
    int n = std::min(left, CHUNK);
    left -= n;
#if defined(__SSE2__)
    if (n >= 4) {
      const __m128i zero = _mm_setzero_si128();
      const __m128i colours = _mm_set1_epi32(0x00FFFFFF);
      // Bytes B G R x of two pixels a lane group; 12 bytes a block of four.
      const __m128i weights_first = _mm_setr_epi16(10, 11, 12, 0, 7, 8, 9, 0);
      const __m128i weights_second = _mm_setr_epi16(4, 5, 6, 0, 1, 2, 3, 0);
      __m128i sums = zero;
      __m128i weighted = zero;
      __m128i a_times = zero;
      std::uint64_t blocks = 0;
      while (n >= 4) {
        const __m128i four = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels)), colours);
        a_times = _mm_add_epi32(a_times, sums);
        sums = _mm_add_epi64(sums, _mm_sad_epu8(four, zero));
        weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(four, zero), weights_first));
        weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(four, zero), weights_second));
        pixels += 4;
        n -= 4;
        ++blocks;
      }
      b = static_cast<std::uint32_t>((b + 12 * blocks * a + 12ull * lanes(a_times) + lanes(weighted)) % BASE);
      a += lanes(sums);
    }
#endif
    for (; n > 0; --n) {
      const std::uint32_t pixel = *pixels++;
      a += (pixel >> 16) & 0xFF;
      b += a;
      a += (pixel >> 8) & 0xFF;
      b += a;
      a += pixel & 0xFF;
      b += a;
    }
    a %= BASE;
    b %= BASE;
  }
  return b << 16 | a;
}

// The deflate format's alphabets (RFC 1951, 3.2.5): literal bytes 0-255, the
// end of a block 256, match lengths 257-285 each with extra bits; distances
// 0-29 likewise.
constexpr int LITERAL_CODES = 286;
constexpr int DISTANCE_CODES = 30;
constexpr int END_OF_BLOCK = 256;
constexpr int MAX_MATCH = 258;
constexpr int MAX_DISTANCE = 32768;
constexpr int MAX_BITS = 15;             // of a literal or distance code
constexpr int MAX_LENGTH_CODE_BITS = 7;  // of a code of the code lengths

constexpr std::array<std::uint16_t, 29> LENGTH_BASE = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                       31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> LENGTH_EXTRA = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};

// The length code (0-28, to add to 257) of each match length.
constexpr std::array<std::uint8_t, MAX_MATCH + 1> LENGTH_CODE = [] {
  std::array<std::uint8_t, MAX_MATCH + 1> codes{};
  for (int length = 3, code = 0; length <= MAX_MATCH; ++length) {
    while (code + 1 < 29 && LENGTH_BASE[code + 1] <= length) ++code;
    codes[length] = static_cast<std::uint8_t>(code);
  }
  return codes;
}();

struct DistanceCode {
  int code;
  int extra_bits;
  int extra;
};

// Distances 1-4 have codes of their own; beyond, each power of two is split
// in two codes whose extra bits give the rest.
constexpr DistanceCode distance_code(int distance) {
  if (distance <= 4) return {distance - 1, 0, 0};
  const int v = distance - 1;
  int top = 0;
  while ((v >> (top + 1)) != 0) ++top;
  const int half = (v >> (top - 1)) & 1;
  return {2 * top + half, top - 1, v - ((2 + half) << (top - 1))};
}
static_assert(distance_code(5).code == 4 && distance_code(3073).code == 23 && distance_code(3073).extra == 0);
static_assert(distance_code(32768).code == 29 && distance_code(32768).extra == 8191);

// Huffman code lengths for the frequencies, none longer than `limit`: the
// optimal code, and when it is too deep, the code for the frequencies
// halved (rare symbols then count as much as the common ones nearly), until
// it fits; with every frequency 1 the code is balanced, so this ends. A
// symbol alone gets a second beside it, as decoders want a complete code.
template <int N>
void code_lengths(std::array<std::uint32_t, N> frequency, int limit, std::array<std::uint8_t, N>& lengths) {
  lengths.fill(0);
  int used = 0;
  for (int s = 0; s < N; ++s) used += frequency[s] != 0 ? 1 : 0;
  if (used < 2) {
    std::size_t alone = 0;
    for (std::size_t s = 0; s < N; ++s) {
      if (frequency[s] != 0) alone = s;
    }
    lengths[alone] = 1;
    lengths[alone == 0 ? 1 : 0] = 1;
    return;
  }
  // Leaves sorted by weight, then internal nodes in the order made (their
  // weights never fall): the two lightest of both queues are joined.
  std::array<std::uint64_t, 2 * N> weight{};
  std::array<int, 2 * N> symbol{};
  std::array<int, 2 * N> parent{};
  std::array<std::uint8_t, 2 * N> depth{};
  for (;;) {
    int leaves = 0;
    for (int s = 0; s < N; ++s) {
      if (frequency[s] != 0) symbol[static_cast<std::size_t>(leaves++)] = s;
    }
    std::sort(symbol.begin(), symbol.begin() + leaves, [&frequency](int a, int b) {
      return frequency[static_cast<std::size_t>(a)] < frequency[static_cast<std::size_t>(b)] ||
             (frequency[static_cast<std::size_t>(a)] == frequency[static_cast<std::size_t>(b)] && a < b);
    });
    for (int i = 0; i < leaves; ++i) {
      weight[static_cast<std::size_t>(i)] = frequency[static_cast<std::size_t>(symbol[static_cast<std::size_t>(i)])];
    }
    int next_leaf = 0;
    int next_node = leaves;
    int made = leaves;
    const auto lightest = [&] {
      if (next_leaf < leaves && (next_node == made || weight[static_cast<std::size_t>(next_leaf)] <=
                                                          weight[static_cast<std::size_t>(next_node)])) {
        return next_leaf++;
      }
      return next_node++;
    };
    while (made < 2 * leaves - 1) {
      const int a = lightest();
      const int b = lightest();
      weight[static_cast<std::size_t>(made)] =
          weight[static_cast<std::size_t>(a)] + weight[static_cast<std::size_t>(b)];
      parent[static_cast<std::size_t>(a)] = made;
      parent[static_cast<std::size_t>(b)] = made;
      ++made;
    }
    depth[static_cast<std::size_t>(made - 1)] = 0;
    int deepest = 0;
    for (int node = made - 2; node >= 0; --node) {
      const int d = depth[static_cast<std::size_t>(parent[static_cast<std::size_t>(node)])] + 1;
      depth[static_cast<std::size_t>(node)] = static_cast<std::uint8_t>(std::min(d, 255));
      if (node < leaves) deepest = std::max(deepest, d);
    }
    if (deepest <= limit) {
      for (int i = 0; i < leaves; ++i) {
        lengths[static_cast<std::size_t>(symbol[static_cast<std::size_t>(i)])] = depth[static_cast<std::size_t>(i)];
      }
      return;
    }
    for (auto& f : frequency) f = f == 0 ? 0 : (f + 1) / 2;
  }
}

// The canonical codes of the lengths (RFC 1951, 3.2.2), bit-reversed, as the
// stream is written from the lowest bit up.
template <int N>
std::array<std::uint16_t, N> codes_of(const std::array<std::uint8_t, N>& lengths) {
  std::array<int, MAX_BITS + 2> count{};
  for (const std::uint8_t length : lengths) ++count[length];
  count[0] = 0;
  std::array<int, MAX_BITS + 2> next{};
  for (int bits = 1, code = 0; bits <= MAX_BITS; ++bits) {
    code = (code + count[static_cast<std::size_t>(bits - 1)]) << 1;
    next[static_cast<std::size_t>(bits)] = code;
  }
  std::array<std::uint16_t, N> codes{};
  for (int s = 0; s < N; ++s) {
    const int length = lengths[static_cast<std::size_t>(s)];
    if (length == 0) continue;
    const int code = next[static_cast<std::size_t>(length)]++;
    int reversed = 0;
    for (int bit = 0; bit < length; ++bit) reversed |= ((code >> bit) & 1) << (length - 1 - bit);
    codes[static_cast<std::size_t>(s)] = static_cast<std::uint16_t>(reversed);
  }
  return codes;
}

// The order in which the code lengths' own code lengths are sent.
constexpr std::array<std::uint8_t, 19> LENGTH_CODE_ORDER = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                            11, 4,  12, 3, 13, 2, 14, 1, 15};

}  // namespace

PngDeflater::PngDeflater() : symbols_(new Symbol[BLOCK_SYMBOLS]) {}
PngDeflater::~PngDeflater() = default;

void PngDeflater::make_room(std::size_t bytes) {
  if (written_ + bytes <= capacity_) return;
  // Grown by half again at least, so that a growing stream is copied a few
  // times, not once a block; left uninitialised (std::make_unique would
  // write every byte).
  const std::size_t capacity = std::max(written_ + bytes, capacity_ + capacity_ / 2);
  std::unique_ptr<std::uint8_t[]> grown(new std::uint8_t[capacity]);
  if (written_ > 0) std::copy_n(out_.get(), written_, grown.get());
  out_ = std::move(grown);
  capacity_ = capacity;
}

void PngDeflater::align() {
  make_room(8);
  while (bit_count_ > 0) {
    out_[written_++] = static_cast<std::uint8_t>(bits_);
    bits_ >>= 8;
    bit_count_ = std::max(bit_count_ - 8, 0);
  }
  bits_ = 0;
}

void PngDeflater::write_block(bool final) {
  // A picture's matches are at two distances (a pixel, a row): their codes
  // found once.
  DistanceCode near = distance_code(1);
  DistanceCode far = distance_code(1);
  int near_distance = 1;
  int far_distance = 1;
  const auto code_of = [&](int distance) -> const DistanceCode& {
    if (distance == near_distance) return near;
    if (distance == far_distance) return far;
    far_distance = near_distance;
    far = near;
    near_distance = distance;
    near = distance_code(distance);
    return near;
  };
  std::array<std::uint32_t, LITERAL_CODES> literal_frequency{};
  std::array<std::uint32_t, DISTANCE_CODES> distance_frequency{};
  for (std::size_t i = 0; i < count_; ++i) {
    const Symbol s = symbols_[i];
    if (s.distance == 0) {
      ++literal_frequency[s.value];
    } else {
      ++literal_frequency[257u + LENGTH_CODE[s.value]];
      ++distance_frequency[static_cast<std::size_t>(code_of(s.distance).code)];
    }
  }
  literal_frequency[END_OF_BLOCK] = 1;
  std::array<std::uint8_t, LITERAL_CODES> literal_lengths{};
  std::array<std::uint8_t, DISTANCE_CODES> distance_lengths{};
  code_lengths<LITERAL_CODES>(literal_frequency, MAX_BITS, literal_lengths);
  code_lengths<DISTANCE_CODES>(distance_frequency, MAX_BITS, distance_lengths);
  int literals = LITERAL_CODES;
  while (literals > 257 && literal_lengths[static_cast<std::size_t>(literals - 1)] == 0) --literals;
  int distances = DISTANCE_CODES;
  while (distances > 1 && distance_lengths[static_cast<std::size_t>(distances - 1)] == 0) --distances;

  // Both tables' lengths in a row, runs of them shortened: 16 repeats the
  // length before 3-6 times, 17 and 18 give 3-10 and 11-138 zeros.
  std::array<std::uint8_t, LITERAL_CODES + DISTANCE_CODES> all{};
  std::copy_n(literal_lengths.begin(), literals, all.begin());
  std::copy_n(distance_lengths.begin(), distances, all.begin() + literals);
  const int total = literals + distances;
  struct Run {
    std::uint8_t code;
    std::uint8_t extra;
  };
  std::array<Run, LITERAL_CODES + DISTANCE_CODES> runs{};
  int run_count = 0;
  std::array<std::uint32_t, 19> length_frequency{};
  const auto emit = [&](int code, int extra) {
    runs[static_cast<std::size_t>(run_count++)] = {static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(extra)};
    ++length_frequency[static_cast<std::size_t>(code)];
  };
  for (int i = 0; i < total;) {
    const std::uint8_t length = all[static_cast<std::size_t>(i)];
    int same = 1;
    while (i + same < total && all[static_cast<std::size_t>(i + same)] == length) ++same;
    i += same;
    if (length == 0) {
      while (same >= 11) {
        const int n = std::min(same, 138);
        emit(18, n - 11);
        same -= n;
      }
      if (same >= 3) {
        emit(17, same - 3);
        same = 0;
      }
    } else {
      emit(length, 0);
      --same;
      while (same >= 3) {
        const int n = std::min(same, 6);
        emit(16, n - 3);
        same -= n;
      }
    }
    for (; same > 0; --same) emit(length, 0);
  }
  std::array<std::uint8_t, 19> length_lengths{};
  code_lengths<19>(length_frequency, MAX_LENGTH_CODE_BITS, length_lengths);
  const auto length_codes = codes_of<19>(length_lengths);
  int sent = 19;
  while (sent > 4 && length_lengths[LENGTH_CODE_ORDER[static_cast<std::size_t>(sent - 1)]] == 0) --sent;

  // The block's size in bits, to make room for it: the tables (at most 17
  // bits and 19 x 3 bits, then at most 7 + 7 bits a length), each symbol's
  // code and the extra bits of the lengths and distances.
  std::uint64_t bits = 17 + 19 * 3 + 14 * static_cast<std::uint64_t>(run_count);
  for (std::size_t c = 0; c < LITERAL_CODES; ++c) {
    bits += static_cast<std::uint64_t>(literal_frequency[c]) *
            (literal_lengths[c] + (c > END_OF_BLOCK ? LENGTH_EXTRA[c - 257] : 0));
  }
  for (std::size_t c = 0; c < DISTANCE_CODES; ++c) {
    bits += static_cast<std::uint64_t>(distance_frequency[c]) * (distance_lengths[c] + (c < 4 ? 0 : c / 2 - 1));
  }
  make_room(static_cast<std::size_t>(bits / 8) + 16);
  put(final ? 1 : 0, 1);
  put(2, 2);  // dynamic Huffman codes
  put(static_cast<std::uint32_t>(literals - 257), 5);
  put(static_cast<std::uint32_t>(distances - 1), 5);
  put(static_cast<std::uint32_t>(sent - 4), 4);
  for (int i = 0; i < sent; ++i) put(length_lengths[LENGTH_CODE_ORDER[static_cast<std::size_t>(i)]], 3);
  static constexpr std::array<int, 3> REPEAT_BITS = {2, 3, 7};
  for (int i = 0; i < run_count; ++i) {
    const Run run = runs[static_cast<std::size_t>(i)];
    put(length_codes[run.code], length_lengths[run.code]);
    if (run.code >= 16) put(run.extra, REPEAT_BITS[static_cast<std::size_t>(run.code - 16)]);
  }

  const auto literal_codes = codes_of<LITERAL_CODES>(literal_lengths);
  const auto distance_codes = codes_of<DISTANCE_CODES>(distance_lengths);
  for (std::size_t i = 0; i < count_; ++i) {
    const Symbol s = symbols_[i];
    if (s.distance == 0) {
      put(literal_codes[s.value], literal_lengths[s.value]);
      continue;
    }
    // The length's code and extra bits at once (at most 20 bits), then the
    // distance's (at most 28).
    const std::size_t length_code = LENGTH_CODE[s.value];
    const int code_bits = literal_lengths[257 + length_code];
    put(literal_codes[257 + length_code] | static_cast<std::uint32_t>(s.value - LENGTH_BASE[length_code]) << code_bits,
        code_bits + LENGTH_EXTRA[length_code]);
    const DistanceCode d = code_of(s.distance);
    const int distance_bits = distance_lengths[static_cast<std::size_t>(d.code)];
    put(distance_codes[static_cast<std::size_t>(d.code)] | static_cast<std::uint32_t>(d.extra) << distance_bits,
        distance_bits + d.extra_bits);
  }
  put(literal_codes[END_OF_BLOCK], literal_lengths[END_OF_BLOCK]);
  count_ = 0;
}

std::uint32_t PngDeflater::compress(const PngPixels& picture, int first, int last, bool final) {
  count_ = 0;
  bits_ = 0;
  bit_count_ = 0;
  written_ = 0;
  const int bytes_per_pixel = picture.alpha ? 4 : 3;
  const int width = picture.width;
  const auto row_bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(bytes_per_pixel) + 1;
  if (picture.alpha) {
    row_.resize(row_bytes);
    row_[0] = 0;  // no filter
  }
  // RGB24 leaves the top byte of a pixel undefined.
  const std::uint32_t mask = picture.alpha ? 0xFFFFFFFFu : 0x00FFFFFFu;
  // Whole pixels a match at most; the row above only within the window.
  const int longest = MAX_MATCH / bytes_per_pixel;
  const bool above_in_reach = row_bytes <= MAX_DISTANCE;
  const auto pixel_distance = static_cast<std::uint16_t>(bytes_per_pixel);
  const auto row_distance = static_cast<std::uint16_t>(above_in_reach ? row_bytes : 0);
  std::uint32_t adler = 1;
  for (int y = first; y < last; ++y) {
    const auto* pixels =
        reinterpret_cast<const std::uint32_t*>(picture.data + static_cast<std::ptrdiff_t>(y) * picture.stride);
    const auto* above =
        y > 0 && above_in_reach
            ? reinterpret_cast<const std::uint32_t*>(picture.data + static_cast<std::ptrdiff_t>(y - 1) * picture.stride)
            : nullptr;
    if (picture.alpha) {
      convert_row<true>(pixels, width, row_.data() + 1);
      adler = adler32_of(adler, row_.data(), row_bytes);
    } else {
      adler = adler32_of_rgb_row(adler, pixels, width);
    }
    literal(0);  // no filter
    for (int x = 0; x < width;) {
      const int room = std::min(width - x, longest);
      int up = 0;
      if (above != nullptr) {
        while (up < room && ((pixels[x + up] ^ above[x + up]) & mask) == 0) ++up;
      }
      int left = 0;
      if (x > 0 && up < room) {
        const std::uint32_t before = pixels[x - 1] & mask;
        while (left < room && (pixels[x + left] & mask) == before) ++left;
      }
      // The pixel to the left on a tie: its distance costs no extra bits.
      if (left > 0 && left >= up) {
        add({static_cast<std::uint16_t>(left * bytes_per_pixel), pixel_distance});
        x += left;
      } else if (up > 0) {
        add({static_cast<std::uint16_t>(up * bytes_per_pixel), row_distance});
        x += up;
      } else if (picture.alpha) {
        const std::uint8_t* bytes = row_.data() + 1 + static_cast<std::size_t>(x) * 4;
        for (int i = 0; i < 4; ++i) literal(bytes[i]);
        ++x;
      } else {
        const std::uint32_t pixel = pixels[x];
        literal(static_cast<std::uint8_t>(pixel >> 16));
        literal(static_cast<std::uint8_t>(pixel >> 8));
        literal(static_cast<std::uint8_t>(pixel));
        ++x;
      }
    }
  }
  make_room(16);
  if (count_ > 0) {
    write_block(final);
    make_room(16);
  } else if (final) {
    put(1, 1);  // the last block: empty, with the fixed codes
    put(1, 2);
    put(0, 7);  // the end of the block is 7 zero bits in the fixed code
  }
  if (!final) {
    put(0, 3);  // an empty stored block, which starts on a byte
    align();
    put(0x0000, 16);
    put(0xFFFF, 16);
  }
  align();
  return adler;
}

}  // namespace panelhost
