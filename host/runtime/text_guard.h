// The text buffers a STRING's callback writes into, and how the update sees
// what it wrote. Each buffer has room for max_chars + 1 bytes, then guard
// bytes that must come back untouched; it is handed to every callback as an
// empty text followed by guard bytes and put back so after it.
#pragma once

#include <array>
#include <bit>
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

// Whether `count` words are all guard bytes.
inline bool all_guard_words(const std::uint64_t* words, std::uint32_t count) {
  return all_guard(reinterpret_cast<const char*>(words), std::size_t{count} * 8);
}

// Whether `count` words are the same in both.
inline bool same_words(const std::uint64_t* a, const std::uint64_t* b, std::uint32_t count) {
  return std::memcmp(a, b, std::size_t{count} * 8) == 0;
}

}  // namespace panelhost
