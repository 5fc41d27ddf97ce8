// The PE reader (pe_image.h): headers, sections, relocations, exports,
// imports and the resource tree, every read bounds-checked. The version
// resource is read in pe_version.cpp.
#include "gau/pe_image.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>

#include "gau/pe_bytes.h"
#include "runtime/input_file.h"
#include "runtime/host_error.h"

namespace panelhost {

using pe_bytes::get_u16;
using pe_bytes::get_u32;

namespace {

// Header constants are checked against the file: only 32-bit x86 libraries with the PE32 magic get
// past parse_headers, and the sizes set where each header's fields start.
constexpr std::uint16_t MACHINE_I386 = 0x14C;
constexpr std::uint16_t CHARACTERISTIC_DLL = 0x2000;
constexpr std::uint16_t MAGIC_PE32 = 0x10B;
constexpr std::uint16_t MAGIC_PE32_PLUS = 0x20B;
constexpr std::size_t DOS_HEADER_SIZE = 64;
constexpr std::size_t COFF_HEADER_SIZE = 20;
constexpr std::size_t PE32_FIXED_SIZE = 96;  // optional header before its data directories
constexpr std::size_t SECTION_HEADER_SIZE = 40;
constexpr std::uint32_t MAX_SECTIONS = 96;
// Also the length of the two local arrays in parse_headers, so a directory count above this is
// rejected before those arrays are filled.
constexpr std::uint32_t MAX_DATA_DIRECTORIES = 16;

// Indexes into the optional header's data directory table; each directory is 8 bytes there, its
// RVA and then its size.
enum DataDirectory : std::uint32_t {
  DIR_EXPORT = 0,
  DIR_IMPORT = 1,
  DIR_RESOURCE = 2,
  DIR_RELOCATION = 5,
  DIR_TLS = 9,
};

// Relocation entry types a 32-bit module uses: padding and a full 32-bit fixup.
constexpr unsigned RELOC_ABSOLUTE = 0;
// The type sits in the top 4 bits of each 16-bit relocation entry and the page offset in the low
// 12 bits; parse_relocations rejects every type other than these two.
constexpr unsigned RELOC_HIGHLOW = 3;

// Longest name we read: export, import and DLL names are far shorter.
constexpr std::size_t MAX_NAME = 512;
// Resource tree levels: type, name, language.
constexpr int RESOURCE_LEVELS = 3;
// Entries of all resource directories together. Directories may overlap in
// the file, so without a bound on the whole walk a small file could make it
// read each of its bytes many times over; our modules have a few dozen.
constexpr std::uint32_t MAX_RESOURCE_ENTRIES = 4096;

}  // namespace

// The width comes from the `*` in the format, and hex digits print in upper case; for example
// hex32(0x14C, 4) gives "0x014C", and the default width of 1 gives "0x14C".
std::string hex32(std::uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*X", digits, value);
  return text;
}

// All parsing happens here, so a PeImage that exists has passed every header, relocation, export,
// import and resource check; any damage throws HostError out of the constructor instead.
PeImage::PeImage(std::vector<std::uint8_t> bytes, std::string label)
    : bytes_(std::move(bytes)), label_(std::move(label)) {
  parse_headers();
}

// The file is read with MAX_MODULE_FILE_BYTES as its limit, and the path as given becomes the
// label shown in every later message.
PeImage PeImage::read_file(const std::filesystem::path& path) {
  const std::string content = read_input_file(path, MAX_MODULE_FILE_BYTES, "module");
  std::vector<std::uint8_t> bytes(content.begin(), content.end());
  return PeImage(std::move(bytes), path.string());
}

// Clearing control characters and DEL keeps a hostile name from breaking the message across lines;
// bytes of 0x80 and above are cast to unsigned first, so they are not below 0x20 and stay
// unchanged.
void PeImage::fail(const std::string& what) const {
  // Names quoted from the file may hold any byte; the message stays one line.
  std::string line = label_ + ": " + what;
  for (char& c : line) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  throw HostError(line);
}

void PeImage::parse_headers() {
  const std::span<const std::uint8_t> d(bytes_);
  const std::size_t size = d.size();
  // The size is tested before d[0] and d[1] are read; a file that starts with MZ but has fewer
  // than 64 bytes gets the second, more specific message.
  if (size < 2 || d[0] != 'M' || d[1] != 'Z') fail("not a Windows module (no MZ header)");
  if (size < DOS_HEADER_SIZE) fail("the DOS header is cut short (" + std::to_string(size) + " bytes)");
  const std::uint32_t pe_at = get_u32(d, 0x3C);
  // The sum is taken in 64 bits, so an offset near 2^32 cannot wrap past the test; an offset below
  // 64 would put the PE header inside the DOS header.
  if (pe_at < DOS_HEADER_SIZE || std::uint64_t{pe_at} + 4 > size) {
    fail("the PE header offset " + hex32(pe_at) + " is outside the file");
  }
  if (d[pe_at] != 'P' || d[pe_at + 1] != 'E' || d[pe_at + 2] != 0 || d[pe_at + 3] != 0) {
    fail("no PE signature at offset " + hex32(pe_at));
  }
  const std::size_t coff = pe_at + 4;
  if (coff + COFF_HEADER_SIZE > size) fail("the COFF header is cut short");
  const std::uint16_t machine = get_u16(d, coff);
  const std::uint16_t section_count = get_u16(d, coff + 2);
  const std::uint16_t optional_size = get_u16(d, coff + 16);
  characteristics_ = get_u16(d, coff + 18);
  // The machine and DLL tests come before any optional-header read, so a module for another
  // machine or an executable fails with a message that names the reason.
  if (machine != MACHINE_I386) fail("machine " + hex32(machine, 4) + " is not 32-bit x86 (0x014C)");
  if ((characteristics_ & CHARACTERISTIC_DLL) == 0) fail("not a library (the COFF header lacks the DLL flag)");

  const std::size_t optional = coff + COFF_HEADER_SIZE;
  if (optional_size < PE32_FIXED_SIZE) {
    fail("the optional header is " + std::to_string(optional_size) + " bytes, too small for PE32");
  }
  if (optional + optional_size > size) fail("the optional header is cut short");
  const std::uint16_t magic = get_u16(d, optional);
  // PE32+ is tested first, so a 64-bit module gets this message and not the generic one about the
  // magic value.
  if (magic == MAGIC_PE32_PLUS) fail("a 64-bit module (PE32+), not a 32-bit one");
  if (magic != MAGIC_PE32) fail("optional header magic " + hex32(magic, 4) + " is not PE32 (0x010B)");
  entry_point_ = get_u32(d, optional + 16);
  image_base_ = get_u32(d, optional + 28);
  section_alignment_ = get_u32(d, optional + 32);
  image_size_ = get_u32(d, optional + 56);
  headers_size_ = get_u32(d, optional + 60);
  const std::uint32_t directory_count = get_u32(d, optional + 92);
  if (directory_count > MAX_DATA_DIRECTORIES) {
    fail("the optional header lists " + std::to_string(directory_count) + " data directories (at most 16)");
  }
  // Each directory takes 8 bytes after the 96 fixed bytes; for example, 16 directories need an
  // optional header of at least 96 + 128 = 224 bytes.
  if (PE32_FIXED_SIZE + std::size_t{directory_count} * 8 > optional_size) {
    fail("the data directories run past the optional header");
  }
  // Zero-filled, so a directory the header does not list reads as RVA 0, which the dispatch at the
  // end of this method treats as absent.
  std::uint32_t directory_rva[MAX_DATA_DIRECTORIES] = {};
  std::uint32_t directory_size[MAX_DATA_DIRECTORIES] = {};
  for (std::uint32_t i = 0; i < directory_count; ++i) {
    directory_rva[i] = get_u32(d, optional + PE32_FIXED_SIZE + i * 8);
    directory_size[i] = get_u32(d, optional + PE32_FIXED_SIZE + i * 8 + 4);
  }

  const std::size_t table = optional + optional_size;
  // The Windows loader refuses more than 96 sections; so do we, whatever the
  // file's size.
  if (section_count > MAX_SECTIONS) {
    fail("the section table claims " + std::to_string(section_count) + " sections, more than the " +
         std::to_string(MAX_SECTIONS) + " a Windows module may have");
  }
  if (table + std::size_t{section_count} * SECTION_HEADER_SIZE > size) {
    fail("the section table (" + std::to_string(section_count) + " sections) runs past the end of the file");
  }
  for (std::size_t i = 0; i < section_count; ++i) {
    const std::size_t at = table + i * SECTION_HEADER_SIZE;
    PeSection section;
    // Section names are at most 8 bytes; a name of exactly 8 characters has no NUL, so the loop
    // bound ends it.
    for (std::size_t c = 0; c < 8 && d[at + c] != 0; ++c) section.name += static_cast<char>(d[at + c]);
    section.virtual_size = get_u32(d, at + 8);
    section.virtual_address = get_u32(d, at + 12);
    section.raw_size = get_u32(d, at + 16);
    section.raw_offset = get_u32(d, at + 20);
    section.characteristics = get_u32(d, at + 36);
    // A section with no raw data skips this test; file_offset then computes a held size of 0 for
    // it, so no RVA maps into it.
    if (section.raw_size != 0 && std::uint64_t{section.raw_offset} + section.raw_size > size) {
      fail("section " + std::to_string(i + 1) + " '" + section.name + "' points outside the file (" +
           hex32(section.raw_offset) + " + " + hex32(section.raw_size) + " past " + std::to_string(size) + " bytes)");
    }
    sections_.push_back(section);
  }

  // Relocations are filled before the other directories, and the constructor runs all parsing, so
  // pointer_at sees the complete relocation set as soon as a PeImage exists.
  tls_directory_ = directory_rva[DIR_TLS];
  if (directory_rva[DIR_RELOCATION] != 0)
    parse_relocations(directory_rva[DIR_RELOCATION], directory_size[DIR_RELOCATION]);
  if (directory_rva[DIR_EXPORT] != 0) parse_exports(directory_rva[DIR_EXPORT], directory_size[DIR_EXPORT]);
  if (directory_rva[DIR_IMPORT] != 0) parse_imports(directory_rva[DIR_IMPORT]);
  if (directory_rva[DIR_RESOURCE] != 0) parse_resources(directory_rva[DIR_RESOURCE]);
}

// The first section that holds the whole range wins, so a range that spans two sections is never
// mapped. For example, a section at RVA 0x1000 with raw offset 0x400, raw size 0x200 and virtual
// size 0x180 maps RVA 0x1010 (4 bytes) to file offset 0x410. RVA 0x117E with 4 bytes would end at
// 0x1182, past 0x1180, and gives nothing.
std::optional<std::size_t> PeImage::file_offset(std::uint32_t rva, std::uint64_t length) const {
  for (const PeSection& s : sections_) {
    // What the file holds of the section: its raw data, no more than the
    // section's size in memory (the rest of the raw data is padding).
    const std::uint64_t held = s.virtual_size == 0 ? s.raw_size : std::min<std::uint64_t>(s.raw_size, s.virtual_size);
    // The comparisons use 64 bits, so virtual_address + held cannot wrap and let a huge RVA match.
    if (rva >= s.virtual_address && std::uint64_t{rva} + length <= std::uint64_t{s.virtual_address} + held) {
      return std::size_t{s.raw_offset} + (rva - s.virtual_address);
    }
  }
  return std::nullopt;
}

// Every read from the file in the reader and in pe_version.cpp goes through here; it never returns
// a span that reaches outside bytes_.
std::span<const std::uint8_t> PeImage::bytes_at(std::uint32_t rva, std::uint64_t length,
                                                const std::string& what) const {
  const auto at = file_offset(rva, length);
  if (!at) {
    fail(what + " at RVA " + hex32(rva) + " (" + std::to_string(length) + " bytes) lies outside the file");
  }
  return std::span<const std::uint8_t>(bytes_).subspan(*at, static_cast<std::size_t>(length));
}

std::uint32_t PeImage::u32_at(std::uint32_t rva, const std::string& what) const {
  return get_u32(bytes_at(rva, 4, what), 0);
}

std::uint16_t PeImage::u16_at(std::uint32_t rva, const std::string& what) const {
  return get_u16(bytes_at(rva, 2, what), 0);
}

// The string may end only inside the section that holds its first byte; a string that would run
// into a following section fails.
std::string PeImage::string_at(std::uint32_t rva, std::size_t max_length, const std::string& what) const {
  // The longest run the section holds from rva, at most max_length + 1.
  std::size_t available = 0;
  for (const PeSection& s : sections_) {
    const std::uint64_t held = s.virtual_size == 0 ? s.raw_size : std::min<std::uint64_t>(s.raw_size, s.virtual_size);
    if (rva >= s.virtual_address && rva < std::uint64_t{s.virtual_address} + held) {
      available = static_cast<std::size_t>(
          std::min<std::uint64_t>(std::uint64_t{s.virtual_address} + held - rva, max_length + 1));
      break;
    }
  }
  // A value of 0 here means no section holds rva, since a section that holds it gives at least one
  // byte.
  if (available == 0) fail(what + " at RVA " + hex32(rva) + " lies outside the file");
  const auto text = bytes_at(rva, available, what);
  const auto end = std::find(text.begin(), text.end(), std::uint8_t{0});
  if (end == text.end()) {
    fail(what + " at RVA " + hex32(rva) + " has no end within " + std::to_string(max_length) + " characters");
  }
  return std::string(text.begin(), end);
}

// For example, a field holding 0x10002000 in an image based at 0x10000000 gives RVA 0x2000; a zero
// field is null and needs no relocation entry.
std::optional<std::uint32_t> PeImage::pointer_at(std::uint32_t rva, const std::string& what) const {
  const std::uint32_t value = u32_at(rva, what);
  if (value == 0) return std::nullopt;
  if (!relocated(rva)) {
    fail(what + " at RVA " + hex32(rva) + " holds " + hex32(value) +
         " but the relocation table does not list it as a pointer");
  }
  if (value < image_base_) {
    fail(what + " at RVA " + hex32(rva) + " holds " + hex32(value) + ", below the image base " + hex32(image_base_));
  }
  return value - image_base_;
}

const PeExport* PeImage::find_export(const std::string& name) const {
  for (const PeExport& e : exports_) {
    if (e.name == name) return &e;
  }
  return nullptr;
}

void PeImage::parse_relocations(std::uint32_t rva, std::uint32_t size) {
  const auto table = bytes_at(rva, size, "the relocation directory");
  std::size_t at = 0;
  // Every block advances by at least its 8-byte header, so this ends.
  while (at < table.size()) {
    if (table.size() - at < 8) fail("the relocation directory ends inside a block header");
    const std::uint32_t page = get_u32(table, at);
    const std::uint32_t block_size = get_u32(table, at + 4);
    if (block_size < 8) {
      fail("relocation block at RVA " + hex32(rva + static_cast<std::uint32_t>(at)) + " has size " +
           std::to_string(block_size) + " (less than its 8-byte header)");
    }
    if (block_size > table.size() - at) {
      fail("relocation block at RVA " + hex32(rva + static_cast<std::uint32_t>(at)) + " has size " + hex32(block_size) +
           ", past the end of the relocation directory");
    }
    // Entries are read in 2-byte steps from just after the header; with an odd block size the last
    // byte is not read.
    for (std::size_t e = at + 8; e + 2 <= at + block_size; e += 2) {
      const std::uint16_t entry = get_u16(table, e);
      const unsigned type = entry >> 12;
      // For example, entry 0x3010 in the block for page 0x2000 is type 3 with target 0x2010.
      const std::uint64_t target = std::uint64_t{page} + (entry & 0xFFFu);
      if (type == RELOC_ABSOLUTE) continue;
      if (type != RELOC_HIGHLOW) {
        fail("relocation type " + std::to_string(type) + " at page " + hex32(page) +
             " is not one a 32-bit module uses");
      }
      // 0xFFFFFFFB is the last RVA where a 4-byte word still ends inside 32 bits.
      if (target > 0xFFFFFFFBu) fail("relocation at page " + hex32(page) + " lies past the 32-bit address space");
      relocations_.insert(static_cast<std::uint32_t>(target));
    }
    at += block_size;
  }
}

void PeImage::parse_exports(std::uint32_t rva, std::uint32_t size) {
  // Only the 40-byte header is read from the directory; the size test uses the directory size the
  // header gives.
  if (size < 40) fail("the export directory is " + std::to_string(size) + " bytes, less than its 40-byte header");
  const auto dir = bytes_at(rva, 40, "the export directory");
  const std::uint32_t name_rva = get_u32(dir, 12);
  const std::uint32_t base = get_u32(dir, 16);
  const std::uint32_t function_count = get_u32(dir, 20);
  const std::uint32_t name_count = get_u32(dir, 24);
  const std::uint32_t functions_rva = get_u32(dir, 28);
  const std::uint32_t names_rva = get_u32(dir, 32);
  const std::uint32_t ordinals_rva = get_u32(dir, 36);
  // The library's own name is not used, but a name that runs off the file
  // marks a damaged directory.
  if (name_rva != 0) string_at(name_rva, MAX_NAME, "the export directory's library name");
  // A table of 4-byte entries cannot list more entries than the file has 4-byte words, and this
  // test rejects such counts before the tables are mapped.
  if (function_count > bytes_.size() / 4 || name_count > bytes_.size() / 4) {
    fail("the export directory lists " + std::to_string(function_count) + " functions and " +
         std::to_string(name_count) + " names, more than the file can hold");
  }
  const auto functions = bytes_at(functions_rva, std::uint64_t{function_count} * 4, "the export address table");
  const auto names = bytes_at(names_rva, std::uint64_t{name_count} * 4, "the export name table");
  const auto ordinals = bytes_at(ordinals_rva, std::uint64_t{name_count} * 2, "the export ordinal table");
  std::map<std::uint32_t, std::string> named;
  for (std::uint32_t i = 0; i < name_count; ++i) {
    const std::uint16_t index = get_u16(ordinals, std::size_t{i} * 2);
    if (index >= function_count) {
      fail("export name " + std::to_string(i) + " refers to function " + std::to_string(index) + " of " +
           std::to_string(function_count));
    }
    // Names are keyed by function index; if two names share one index, the later one replaces the
    // earlier.
    named[index] = string_at(get_u32(names, std::size_t{i} * 4), MAX_NAME, "export name " + std::to_string(i));
  }
  for (std::uint32_t i = 0; i < function_count; ++i) {
    const std::uint32_t target = get_u32(functions, std::size_t{i} * 4);
    // Zero entries are gaps in the ordinal range and give no export. Ordinals count from base, so
    // with base 1 the function at index 2 is ordinal 3.
    if (target == 0) continue;
    PeExport e;
    e.ordinal = base + i;
    e.rva = target;
    if (auto it = named.find(i); it != named.end()) e.name = it->second;
    exports_.push_back(e);
  }
}

void PeImage::parse_imports(std::uint32_t rva) {
  // The descriptors run to an all-zero one; the thunk arrays to a zero entry.
  // Real modules never share arrays, so all of them together hold no more
  // entries than the file has room for.
  std::uint64_t budget = bytes_.size() / 4;
  for (std::uint32_t i = 0;; ++i) {
    const std::uint32_t at = rva + i * 20;
    // The check uses 64 bits, so the walk stops before the 32-bit `at` could wrap back to low
    // RVAs.
    if (std::uint64_t{rva} + std::uint64_t{i} * 20 > 0xFFFFFFFFu) fail("the import directory has no end entry");
    const auto desc =
        bytes_at(at, 20, i == 0 ? std::string("the import directory") : "import descriptor " + std::to_string(i));
    const std::uint32_t lookup_rva = get_u32(desc, 0);
    const std::uint32_t name_rva = get_u32(desc, 12);
    const std::uint32_t thunks_rva = get_u32(desc, 16);
    // Only these three fields decide the end entry; the descriptor's other fields are not read.
    if (lookup_rva == 0 && name_rva == 0 && thunks_rva == 0) break;
    PeImport import;
    import.address_table_rva = thunks_rva;
    import.dll = string_at(name_rva, MAX_NAME, "the name of imported library " + std::to_string(i + 1));
    // The names come from the lookup table, or from the address table when the lookup table RVA is
    // 0.
    const std::uint32_t list = lookup_rva != 0 ? lookup_rva : thunks_rva;
    for (std::uint32_t k = 0;; ++k) {
      // A single budget covers all libraries together, and each thunk read, the terminator
      // included, uses one unit.
      if (budget-- == 0) fail("the import tables list more functions than the file can hold");
      const std::uint32_t thunk =
          u32_at(static_cast<std::uint32_t>(list + std::uint64_t{k} * 4), "the import list of " + import.dll);
      if (thunk == 0) break;
      // With the high bit set, the low 16 bits are the ordinal: 0x80000005 gives "#5". Otherwise
      // the word is the RVA of a 2-byte hint followed by the name, so the name starts 2 bytes in.
      if (thunk & 0x80000000u) {
        import.functions.push_back("#" + std::to_string(thunk & 0xFFFFu));
      } else {
        import.functions.push_back(
            string_at(thunk + 2, MAX_NAME, "imported function name " + std::to_string(k + 1) + " of " + import.dll));
      }
    }
    imports_.push_back(std::move(import));
  }
}

// Offsets in name words are from the resource root. For example, 0x80000120 names a key whose
// length word is at root + 0x120. A word with the high bit clear is a numeric id.
PeResourceKey PeImage::resource_key(std::uint32_t root, std::uint32_t word, const char* level_name) const {
  PeResourceKey key;
  if ((word & 0x80000000u) == 0) {
    key.id = word;
    return key;
  }
  key.named = true;
  const std::uint32_t at = root + (word & 0x7FFFFFFFu);
  const std::string what = std::string("the name of a resource") + (std::string(level_name) == "type" ? " type" : "");
  const std::uint16_t length = u16_at(at, what);
  // The length counts UTF-16 units, and no NUL follows them; longer names than MAX_NAME are
  // rejected before their bytes are mapped.
  if (length > MAX_NAME) fail(what + " at RVA " + hex32(at) + " is " + std::to_string(length) + " characters long");
  const auto chars = bytes_at(at + 2, std::uint64_t{length} * 2, what);
  for (std::size_t i = 0; i < length; ++i) {
    const std::uint16_t c = get_u16(chars, i * 2);
    // Non-ASCII units become '?'; control characters pass through here, and fail() replaces them
    // only when a name reaches a message.
    key.name += c < 0x80 ? static_cast<char>(c) : '?';
  }
  return key;
}

void PeImage::parse_resources(std::uint32_t rva) {
  std::set<std::uint32_t> visited;
  std::uint32_t walked = 0;
  // The walk starts at offset 0 and level 0 with an empty path. visited and walked are shared
  // through the whole recursion, so the limits apply to the tree as a whole.
  parse_resource_directory(rva, 0, 0, PeResource{}, visited, walked);
}

// path is taken by value; each entry copies it into `here`, so keys set for one sibling never leak
// into the next.
void PeImage::parse_resource_directory(std::uint32_t root, std::uint32_t offset, int level, PeResource path,
                                       std::set<std::uint32_t>& visited, std::uint32_t& walked) {
  static const char* const LEVEL_NAMES[RESOURCE_LEVELS] = {"type", "name", "language"};
  // A directory reached twice (one that points to itself or to a parent, or
  // two entries that share one) would repeat or never end.
  if (!visited.insert(offset).second) {
    fail("the resource directory at offset " + hex32(offset) + " is reached twice");
  }
  const std::uint32_t at = root + offset;
  const std::string what = std::string("the resource ") + LEVEL_NAMES[level] + " directory";
  const auto header = bytes_at(at, 16, what);
  // The header's two 16-bit counts, named entries and id entries, are added; their entries lie
  // together right after the 16-byte header.
  const std::uint32_t count = std::uint32_t{get_u16(header, 12)} + get_u16(header, 14);
  const auto entries =
      bytes_at(at + 16, std::uint64_t{count} * 8, "the " + std::to_string(count) + " entries of " + what.substr(4));
  // The test is written as a subtraction so it cannot overflow. walked never goes above the limit,
  // so the subtraction never wraps.
  if (count > MAX_RESOURCE_ENTRIES - walked) {
    fail("the resource directories hold more than " + std::to_string(MAX_RESOURCE_ENTRIES) + " entries in all");
  }
  walked += count;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t name_word = get_u32(entries, std::size_t{i} * 8);
    const std::uint32_t data_word = get_u32(entries, std::size_t{i} * 8 + 4);
    PeResource here = path;
    if (level == 0) here.type = resource_key(root, name_word, "type");
    if (level == 1) here.name = resource_key(root, name_word, "name");
    if (level == 2) here.language = name_word;
    if (data_word & 0x80000000u) {
      // A subdirectory under a language entry would make a fourth level, so the recursion is at
      // most three deep.
      if (level + 1 >= RESOURCE_LEVELS) {
        fail("the resource tree nests deeper than type, name and language");
      }
      parse_resource_directory(root, data_word & 0x7FFFFFFFu, level + 1, here, visited, walked);
      continue;
    }
    if (level != RESOURCE_LEVELS - 1) {
      fail(std::string("a resource data entry stands at the ") + LEVEL_NAMES[level] + " level, not the language level");
    }
    const auto data = bytes_at(root + data_word, 16, "a resource data entry");
    here.data_rva = get_u32(data, 0);
    here.size = get_u32(data, 4);
    std::string where = "the data of resource ";
    where += here.name.named ? here.name.name : hex32(here.name.id);
    // The span is discarded: the call only proves that the resource's data lies inside one section
    // of the file.
    bytes_at(here.data_rva, here.size, where);
    resources_.push_back(std::move(here));
  }
}

bool looks_like_windows_module(const std::filesystem::path& path) {
  // Only a regular file is opened: a FIFO or device is never a module.
  std::error_code error;
  // Errors from the status query leave is_regular_file false, so a missing or unreadable path is
  // reported as not a module, not thrown.
  if (!std::filesystem::is_regular_file(path, error)) return false;
  std::ifstream in(path, std::ios::binary);
  char mark[2] = {};
  // A file shorter than 2 bytes fails the read, and the result is false.
  return in.read(mark, 2) && mark[0] == 'M' && mark[1] == 'Z';
}

}  // namespace panelhost
