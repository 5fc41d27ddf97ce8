// Little-endian words from a module file's bytes, for the PE reader's files.
// The caller has checked the bounds (PeImage::bytes_at).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace panelhost::pe_bytes {

inline std::uint32_t get_u32(std::span<const std::uint8_t> d, std::size_t at) {
  return static_cast<std::uint32_t>(d[at]) | static_cast<std::uint32_t>(d[at + 1]) << 8 |
         static_cast<std::uint32_t>(d[at + 2]) << 16 | static_cast<std::uint32_t>(d[at + 3]) << 24;
}

inline std::uint16_t get_u16(std::span<const std::uint8_t> d, std::size_t at) {
  return static_cast<std::uint16_t>(d[at] | d[at + 1] << 8);
}

}  // namespace panelhost::pe_bytes
