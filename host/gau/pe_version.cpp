// A module's version resource (VS_VERSIONINFO), read from the resource the
// PE reader found: the fixed file and product versions and the strings of the
// first string table (pe_image.h, PeVersionInfo).
#include <algorithm>

#include "gau/pe_bytes.h"
#include "gau/pe_image.h"

namespace panelhost {

using pe_bytes::get_u16;
using pe_bytes::get_u32;

// VS_VERSIONINFO is a tree of blocks, each: length (of the whole block, in
// bytes), value length, type (1: the value is text, in UTF-16 characters; 0:
// binary, in bytes), a NUL-terminated UTF-16 key, padding to 4 bytes, the
// value, padding to 4 bytes, then the child blocks up to the block's end.
// Offsets are from the start of the resource, which is 4-byte aligned.

namespace {

constexpr std::uint32_t FIXED_FILE_INFO_SIGNATURE = 0xFEEF04BD;
constexpr std::size_t FIXED_FILE_INFO_SIZE = 52;

struct VersionBlock {
  std::string key;
  std::size_t value_at = 0;
  std::size_t value_end = 0;  // the value's end, never past the block's
  bool text = false;
  std::size_t children_at = 0;
  std::size_t end = 0;
};

std::size_t align4(std::size_t at) { return (at + 3) & ~std::size_t{3}; }

// UTF-16 characters from `at` up to a NUL or `end`; the offset after the NUL
// (or `end` when there is none) in `after`.
std::string utf16_text(std::span<const std::uint8_t> d, std::size_t at, std::size_t end, std::size_t* after,
                       bool* terminated) {
  std::string text;
  *terminated = false;
  while (at + 2 <= end) {
    const std::uint16_t c = get_u16(d, at);
    at += 2;
    if (c == 0) {
      *terminated = true;
      break;
    }
    text += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
  }
  *after = at;
  return text;
}

// The block at `at`, which must end by `parent_end`.
VersionBlock version_block(const PeImage& image, std::span<const std::uint8_t> d, std::size_t at,
                           std::size_t parent_end) {
  if (at + 6 > parent_end)
    image.fail("the version resource ends inside a block header at offset " + std::to_string(at));
  const std::size_t length = get_u16(d, at);
  const std::size_t value_length = get_u16(d, at + 2);
  VersionBlock block;
  block.text = get_u16(d, at + 4) == 1;
  if (length < 6 || at + length > parent_end) {
    image.fail("the version resource's block at offset " + std::to_string(at) + " is " + std::to_string(length) +
               " bytes long, past its parent's end at " + std::to_string(parent_end));
  }
  block.end = at + length;
  bool terminated = false;
  std::size_t key_end = 0;
  block.key = utf16_text(d, at + 6, block.end, &key_end, &terminated);
  if (!terminated) image.fail("the version resource's key at offset " + std::to_string(at + 6) + " has no end");
  block.value_at = std::min(align4(key_end), block.end);
  block.value_end = std::min(block.value_at + value_length * (block.text ? 2 : 1), block.end);
  block.children_at = std::min(align4(block.value_end), block.end);
  return block;
}

// The child blocks of a block, in order. Each is at least 8 bytes once
// aligned, so the loop ends.
std::vector<VersionBlock> version_children(const PeImage& image, std::span<const std::uint8_t> d,
                                           const VersionBlock& parent) {
  std::vector<VersionBlock> children;
  for (std::size_t at = parent.children_at; at < parent.end; at = align4(children.back().end)) {
    // Padding at the end of a parent is not a block.
    if (parent.end - at < 6) break;
    children.push_back(version_block(image, d, at, parent.end));
  }
  return children;
}

std::string version_text(const std::array<std::uint16_t, 4>& v) {
  return std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." + std::to_string(v[3]);
}

}  // namespace

std::string PeVersionInfo::string(const std::string& key) const {
  for (const auto& [k, v] : strings) {
    if (k == key) return v;
  }
  return "";
}

std::string PeVersionInfo::summary() const {
  std::string product = string("ProductName");
  const std::string product_text = string("ProductVersion");
  if (!product_text.empty()) product += (product.empty() ? "" : " ") + product_text;
  if (product.empty()) product = version_text(product_version);
  std::string file = string("OriginalFilename");
  file += (file.empty() ? "" : " ") + version_text(file_version);
  const std::string description = string("FileDescription");
  if (!description.empty()) file += ": " + description;
  return "product  " + product + "\nfile     " + file + "\n";
}

std::optional<PeVersionInfo> read_version_info(const PeImage& image) {
  const PeResource* resource = nullptr;
  for (const PeResource& r : image.resources()) {
    if (!r.type.named && r.type.id == RESOURCE_TYPE_VERSION) {
      resource = &r;
      break;
    }
  }
  if (resource == nullptr) return std::nullopt;
  const auto d = image.bytes_at(resource->data_rva, resource->size, "the version resource");
  const VersionBlock root = version_block(image, d, 0, d.size());
  if (root.key != "VS_VERSION_INFO") {
    image.fail("the version resource begins with '" + root.key + "', not VS_VERSION_INFO");
  }
  if (root.value_end - root.value_at < FIXED_FILE_INFO_SIZE || get_u32(d, root.value_at) != FIXED_FILE_INFO_SIGNATURE) {
    image.fail("the version resource's fixed part lacks its signature 0xFEEF04BD");
  }
  PeVersionInfo info;
  const auto numbers = [&](std::size_t at) {
    const std::uint32_t high = get_u32(d, at), low = get_u32(d, at + 4);
    return std::array<std::uint16_t, 4>{static_cast<std::uint16_t>(high >> 16), static_cast<std::uint16_t>(high),
                                        static_cast<std::uint16_t>(low >> 16), static_cast<std::uint16_t>(low)};
  };
  info.file_version = numbers(root.value_at + 8);
  info.product_version = numbers(root.value_at + 16);
  for (const VersionBlock& section : version_children(image, d, root)) {
    if (section.key != "StringFileInfo") continue;
    const auto tables = version_children(image, d, section);
    if (tables.empty()) break;
    for (const VersionBlock& entry : version_children(image, d, tables.front())) {
      bool terminated = false;
      std::size_t after = 0;
      info.strings.emplace_back(entry.key, utf16_text(d, entry.value_at, entry.value_end, &after, &terminated));
    }
    break;
  }
  return info;
}

}  // namespace panelhost
