// The text buffers a STRING's callback writes into, and how the update sees
// what it wrote. Each buffer has room for max_chars + 1 bytes, then guard
// bytes that must come back untouched; it is handed to every callback as an
// empty text followed by guard bytes and put back so after it.
#pragma once

#include <array>
#include <bit>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace panelhost {

// Bytes past a text buffer that must come back untouched.
inline constexpr std::size_t TEXT_GUARD = 32;
inline constexpr char GUARD_BYTE = static_cast<char>(0xA5);
// Longest text an element may ask for.
inline constexpr std::uint32_t MAX_TEXT_CHARS = 4096;

// Guard bytes enough for any text buffer, to compare with.
struct GuardBytes {
  std::array<char, MAX_TEXT_CHARS + 1 + TEXT_GUARD + 8> bytes;
  GuardBytes() { bytes.fill(GUARD_BYTE); }
};
inline const GuardBytes guard_bytes;

// Whether `size` bytes are all guard bytes.
inline bool all_guard(const char* bytes, std::size_t size) {
  return std::memcmp(bytes, guard_bytes.bytes.data(), size) == 0;
}

// A text buffer of room + TEXT_GUARD bytes, rounded up to whole words.
inline std::size_t text_buffer_size(std::uint32_t max_chars) { return (max_chars + 1 + TEXT_GUARD + 7) / 8 * 8; }

// A word of guard bytes, and the first word of a buffer as every callback
// finds it: an empty text (its NUL in the lowest byte), guard bytes after it.
inline constexpr std::uint64_t GUARD_WORD = 0xA5A5A5A5A5A5A5A5ull;
inline constexpr std::uint64_t EMPTY_TEXT_WORD = GUARD_WORD << 8;
static_assert(std::endian::native == std::endian::little);
// The words of a buffer for a text of up to seven characters.
inline constexpr std::uint32_t SHORT_TEXT_WORDS = (7 + 1 + TEXT_GUARD) / 8;

// Whether `count` words (at least 2) are all guard bytes, 16 bytes at a
// time.
inline bool all_guard_words(const std::uint64_t* words, std::uint32_t count) {
#if defined(__SSE2__)
  const __m128i guard = _mm_set1_epi8(static_cast<char>(0xA5));
  auto chunk = [&](std::uint32_t i) {
    return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(words + i)), guard);
  };
  // As same_words: pairs of words, an odd count's last pair overlapping.
  __m128i same = chunk(count - 2);
  if (count == 4) {
    same = _mm_and_si128(same, chunk(0));
  } else {
    for (std::uint32_t i = 0; i + 2 < count; i += 2) same = _mm_and_si128(same, chunk(i));
  }
  return _mm_movemask_epi8(same) == 0xFFFF;
#else
  for (std::uint32_t i = 0; i < count; ++i) {
    if (words[i] != GUARD_WORD) return false;
  }
  return true;
#endif
}

// Whether `count` words (at least 2) are the same in both, 16 bytes at a
// time.
inline bool same_words(const std::uint64_t* a, const std::uint64_t* b, std::uint32_t count) {
#if defined(__SSE2__)
  auto chunk = [&](std::uint32_t i) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    return _mm_cmpeq_epi8(x, y);
  };
  // Pairs of words from the front; an odd count takes its last pair
  // overlapping the one before. Five words (a text of up to seven
  // characters) without a loop.
  __m128i same = chunk(count - 2);
  if (count == 5) {
    same = _mm_and_si128(same, _mm_and_si128(chunk(0), chunk(2)));
  } else {
    for (std::uint32_t i = 0; i + 2 < count; i += 2) same = _mm_and_si128(same, chunk(i));
  }
  return _mm_movemask_epi8(same) == 0xFFFF;
#else
  for (std::uint32_t i = 0; i < count; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
#endif
}

}  // namespace panelhost
