// What the .gau reader's tests share: the module files read once, bytes
// read and written little-endian, where a good file's headers lie, reading
// a file as `panelhost inspect` does and the one-line error it must give.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "draw/bitmaps.h"
#include "cli.h"
#include "gau/gau_inventory.h"
#include "draw/gau_listing.h"
#include "runtime/panel.h"
#include "gau/pe_image.h"
#include "panel_version.h"
#include "command_output.h"
#include "windows_modules.h"

namespace gau_reader_test {

using hosttest::AUTOPILOT_GAU;
using hosttest::ENGINE_GAU;
using hosttest::FIXTURE_GAU;
using hosttest::WINDOWS;

using panelhost::HostError;
using panelhost::PeImage;
using Bytes = std::vector<std::uint8_t>;

inline Bytes read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(path + " is missing: build the windows preset first");
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A module file read once for all the tests that damage copies of it.
inline const Bytes& module_bytes(const std::string& path) {
  static std::map<std::string, Bytes> read;
  auto it = read.find(path);
  if (it == read.end()) it = read.emplace(path, read_bytes(path)).first;
  return it->second;
}

inline std::uint32_t get32(const Bytes& b, std::size_t at) {
  return static_cast<std::uint32_t>(b.at(at)) | static_cast<std::uint32_t>(b.at(at + 1)) << 8 |
         static_cast<std::uint32_t>(b.at(at + 2)) << 16 | static_cast<std::uint32_t>(b.at(at + 3)) << 24;
}
inline std::uint16_t get16(const Bytes& b, std::size_t at) {
  return static_cast<std::uint16_t>(b.at(at) | b.at(at + 1) << 8);
}
inline void put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.at(at + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void put16(Bytes& b, std::size_t at, std::uint16_t v) {
  b.at(at) = static_cast<std::uint8_t>(v);
  b.at(at + 1) = static_cast<std::uint8_t>(v >> 8);
}

// Where the headers of a good file lie, found the way a loader finds them.
struct Layout {
  explicit Layout(const Bytes& b)
      : pe(get32(b, 0x3C)),
        coff(pe + 4),
        optional(coff + 20),
        directories(optional + 96),
        section_table(optional + get16(b, coff + 16)),
        section_count(get16(b, coff + 2)) {}
  std::size_t directory(int index) const { return directories + static_cast<std::size_t>(index) * 8; }
  std::size_t section(std::size_t index) const { return section_table + index * 40; }
  std::size_t pe, coff, optional, directories, section_table, section_count;
};

// File offset of an RVA, through the good file's sections.
inline std::size_t offset_of(const PeImage& image, std::uint32_t rva) {
  for (const auto& s : image.sections()) {
    if (rva >= s.virtual_address && rva < s.virtual_address + s.raw_size) {
      return s.raw_offset + (rva - s.virtual_address);
    }
  }
  throw std::runtime_error("RVA outside the test file");
}

// Everything the host reads from a .gau, as panelhost inspect would.
inline void read_everything(const Bytes& bytes, const std::string& label) {
  const PeImage image(bytes, label);
  panelhost::gau_inventory(image);
  panelhost::format_gau_resources(image);
  panelhost::format_gau_exports(image);
  panelhost::read_version_info(image);
}

// The message of the HostError that reading gives, or "" when none.
inline std::string error_of(const Bytes& bytes, const std::string& label) {
  try {
    read_everything(bytes, label);
  } catch (const HostError& error) {
    return error.what();
  }
  return "";
}

inline void expect_one_line_error(const std::string& message, const std::string& label, const std::string& context) {
  ASSERT_FALSE(message.empty()) << context << ": read without error";
  EXPECT_EQ(message.rfind(label + ": ", 0), 0u) << context << ": " << message;
  EXPECT_EQ(message.find('\n'), std::string::npos) << context << ": " << message;
}

using hosttest::Output;
using hosttest::run;

inline std::string temp_file(const std::string& name, const Bytes& bytes) {
  const auto path = std::filesystem::temp_directory_path() / ("gau_reader_test_" + name);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path.string();
}

}  // namespace gau_reader_test
