// A reader for 32-bit Windows libraries (the `.gau` gauge modules) that works
// from the file's bytes alone, without Windows and without loading anything.
//
// It reads the DOS header, the PE signature, the COFF header, the PE32
// optional header, the section table, the base relocations, the export and
// import directories, the resource tree and the version resource, and maps
// RVAs to file bytes
// through the sections. The file is untrusted: every read is bounds-checked,
// every loop is bounded by the file's size, and any problem throws one
// HostError line "LABEL: what is wrong", where LABEL names the file.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace panelhost {

struct PeSection {
  std::string name;
  std::uint32_t virtual_address = 0;
  std::uint32_t virtual_size = 0;
  std::uint32_t raw_offset = 0;
  std::uint32_t raw_size = 0;
  std::uint32_t characteristics = 0;  // IMAGE_SCN_* bits
};

// A section the module may write to.
inline constexpr std::uint32_t SECTION_WRITABLE = 0x80000000;

struct PeExport {
  std::string name;  // empty for an export by ordinal only
  std::uint32_t ordinal = 0;
  std::uint32_t rva = 0;
};

struct PeImport {
  std::string dll;
  std::vector<std::string> functions;  // "#N" for an import by ordinal
  // Where the loader writes each function's address, one 32-bit word apiece.
  std::uint32_t address_table_rva = 0;
};

// A resource type, name or language: a number, or a name when `named`.
struct PeResourceKey {
  bool named = false;
  std::uint32_t id = 0;
  std::string name;
};

struct PeResource {
  PeResourceKey type;
  PeResourceKey name;
  std::uint32_t language = 0;
  std::uint32_t data_rva = 0;
  std::uint32_t size = 0;
};

inline constexpr std::uint32_t RESOURCE_TYPE_BITMAP = 2;
inline constexpr std::uint32_t RESOURCE_TYPE_VERSION = 16;

// A module's version resource, what Windows shows in the file's properties:
// the fixed numbers (major, minor, patch, build) and the strings of its first
// string table ("FileVersion", "ProductName", "OriginalFilename", ...) in
// file order. Characters outside printable ASCII read as '?'.
struct PeVersionInfo {
  std::array<std::uint16_t, 4> file_version{};
  std::array<std::uint16_t, 4> product_version{};
  std::vector<std::pair<std::string, std::string>> strings;

  // The string under this key, "" when there is none.
  std::string string(const std::string& key) const;
  // Two lines for `inspect`:
  //   product  Turboprop Gauges 0.1.0
  //   file     engine_panel.gau 0.1.0.0: <FileDescription>
  std::string summary() const;
};

class PeImage {
 public:
  // Parses the bytes; `label` names the file in every message.
  PeImage(std::vector<std::uint8_t> bytes, std::string label);

  // Reads and parses a file; the label is the path as given.
  static PeImage read_file(const std::filesystem::path& path);

  const std::string& label() const { return label_; }
  // The whole file.
  const std::vector<std::uint8_t>& file_bytes() const { return bytes_; }
  std::uint32_t image_base() const { return image_base_; }
  std::uint32_t section_alignment() const { return section_alignment_; }
  std::uint16_t characteristics() const { return characteristics_; }
  std::uint32_t entry_point() const { return entry_point_; }  // RVA, 0 for none
  std::uint32_t image_size() const { return image_size_; }
  std::uint32_t headers_size() const { return headers_size_; }
  // The TLS directory (RVA and size), 0 for none.
  std::uint32_t tls_directory() const { return tls_directory_; }
  const std::vector<PeSection>& sections() const { return sections_; }
  const std::vector<PeExport>& exports() const { return exports_; }
  const std::vector<PeImport>& imports() const { return imports_; }
  const std::vector<PeResource>& resources() const { return resources_; }
  // Every 32-bit fixup, by RVA.
  const std::set<std::uint32_t>& relocations() const { return relocations_; }

  // Whether the base-relocation table lists a 32-bit fixup at this RVA.
  bool relocated(std::uint32_t rva) const { return relocations_.count(rva) != 0; }

  // The export by this name, if any.
  const PeExport* find_export(const std::string& name) const;

  // The bytes [rva, rva + length) of one section's file data. Throws
  // "`what` at RVA ... lies outside the file" when they are not all there.
  std::span<const std::uint8_t> bytes_at(std::uint32_t rva, std::uint64_t length, const std::string& what) const;
  std::uint32_t u32_at(std::uint32_t rva, const std::string& what) const;
  std::uint16_t u16_at(std::uint32_t rva, const std::string& what) const;
  // A NUL-terminated string of at most max_length characters.
  std::string string_at(std::uint32_t rva, std::size_t max_length, const std::string& what) const;

  // Reads a pointer field as the module's code would see it: null, or the
  // RVA it points at. A non-null field must be one the relocation table
  // lists (the loader would otherwise leave it wrong), and must point into
  // the image.
  std::optional<std::uint32_t> pointer_at(std::uint32_t rva, const std::string& what) const;

  // Throws HostError "LABEL: what".
  [[noreturn]] void fail(const std::string& what) const;

 private:
  void parse_headers();
  void parse_relocations(std::uint32_t rva, std::uint32_t size);
  void parse_exports(std::uint32_t rva, std::uint32_t size);
  void parse_imports(std::uint32_t rva);
  void parse_resources(std::uint32_t rva);
  void parse_resource_directory(std::uint32_t root, std::uint32_t offset, int level, PeResource path,
                                std::set<std::uint32_t>& visited, std::uint32_t& walked);
  PeResourceKey resource_key(std::uint32_t root, std::uint32_t word, const char* level_name) const;
  // The file offset of [rva, rva + length), or nothing.
  std::optional<std::size_t> file_offset(std::uint32_t rva, std::uint64_t length) const;

  std::vector<std::uint8_t> bytes_;
  std::string label_;
  std::uint32_t image_base_ = 0;
  std::uint32_t section_alignment_ = 0;
  std::uint16_t characteristics_ = 0;
  std::uint32_t entry_point_ = 0;
  std::uint32_t image_size_ = 0;
  std::uint32_t headers_size_ = 0;
  std::uint32_t tls_directory_ = 0;
  std::vector<PeSection> sections_;
  std::set<std::uint32_t> relocations_;
  std::vector<PeExport> exports_;
  std::vector<PeImport> imports_;
  std::vector<PeResource> resources_;
};

// The module's first version resource, or nothing when it has none. A
// damaged one (a block running past its parent or the resource, a key
// without its end, a wrong fixed-part signature) throws "LABEL: the version
// resource ...".
std::optional<PeVersionInfo> read_version_info(const PeImage& image);

// Whether the file begins with "MZ", the mark of a Windows executable.
bool looks_like_windows_module(const std::filesystem::path& path);

// Hexadecimal with a 0x prefix, at least `digits` digits.
std::string hex32(std::uint32_t value, int digits = 1);

}  // namespace panelhost
