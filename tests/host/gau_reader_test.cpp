// The .gau reader: the Windows modules read from their files alone, and
// damaged copies of them, each of which must give one clear error.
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

namespace {

using hosttest::AUTOPILOT_GAU;
using hosttest::ENGINE_GAU;
using hosttest::FIXTURE_GAU;
using hosttest::WINDOWS;

using panelhost::HostError;
using panelhost::PeImage;
using Bytes = std::vector<std::uint8_t>;

Bytes read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(path + " is missing: build the windows preset first");
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A module file read once for all the tests that damage copies of it.
const Bytes& module_bytes(const std::string& path) {
  static std::map<std::string, Bytes> read;
  auto it = read.find(path);
  if (it == read.end()) it = read.emplace(path, read_bytes(path)).first;
  return it->second;
}

std::uint32_t get32(const Bytes& b, std::size_t at) {
  return static_cast<std::uint32_t>(b.at(at)) | static_cast<std::uint32_t>(b.at(at + 1)) << 8 |
         static_cast<std::uint32_t>(b.at(at + 2)) << 16 | static_cast<std::uint32_t>(b.at(at + 3)) << 24;
}
std::uint16_t get16(const Bytes& b, std::size_t at) { return static_cast<std::uint16_t>(b.at(at) | b.at(at + 1) << 8); }
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.at(at + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(v >> (8 * i));
}
void put16(Bytes& b, std::size_t at, std::uint16_t v) {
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
std::size_t offset_of(const PeImage& image, std::uint32_t rva) {
  for (const auto& s : image.sections()) {
    if (rva >= s.virtual_address && rva < s.virtual_address + s.raw_size) {
      return s.raw_offset + (rva - s.virtual_address);
    }
  }
  throw std::runtime_error("RVA outside the test file");
}

// Everything the host reads from a .gau, as panelhost inspect would.
void read_everything(const Bytes& bytes, const std::string& label) {
  const PeImage image(bytes, label);
  panelhost::gau_inventory(image);
  panelhost::format_gau_resources(image);
  panelhost::format_gau_exports(image);
  panelhost::read_version_info(image);
}

// The message of the HostError that reading gives, or "" when none.
std::string error_of(const Bytes& bytes, const std::string& label) {
  try {
    read_everything(bytes, label);
  } catch (const HostError& error) {
    return error.what();
  }
  return "";
}

void expect_one_line_error(const std::string& message, const std::string& label, const std::string& context) {
  ASSERT_FALSE(message.empty()) << context << ": read without error";
  EXPECT_EQ(message.rfind(label + ": ", 0), 0u) << context << ": " << message;
  EXPECT_EQ(message.find('\n'), std::string::npos) << context << ": " << message;
}

using hosttest::Output;
using hosttest::run;

std::string temp_file(const std::string& name, const Bytes& bytes) {
  const auto path = std::filesystem::temp_directory_path() / ("gau_reader_test_" + name);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path.string();
}

// ---------------------------------------------------------------------------
// Good files

TEST(GauInventory, EqualsTheInventoryOfTheNativeModule) {
  SKIP_UNLESS_BUILT(ENGINE_GAU, AUTOPILOT_GAU, FIXTURE_GAU);
  const std::vector<std::pair<std::string, std::string>> pairs = {
      {ENGINE_GAU, ENGINE_PANEL_PATH}, {AUTOPILOT_GAU, AUTOPILOT_PANEL_PATH}, {FIXTURE_GAU, FIXTURE_PANEL_PATH}};
  for (const auto& [gau, native] : pairs) {
    Output from_file = run({"inspect", gau});
    Output from_library = run({"inspect", native});
    EXPECT_EQ(from_file.status, 0) << from_file.err;
    EXPECT_EQ(from_file.err, "");
    // A real module's version comes first (the fixture has none).
    const auto version = panelhost::read_version_info(PeImage::read_file(gau));
    EXPECT_EQ(version.has_value(), gau != FIXTURE_GAU) << gau;
    EXPECT_EQ(from_file.out, (version ? version->summary() : "") + from_library.out) << gau;
    // Seven gauges and a heading in each real module, then its mouse areas.
    if (gau != FIXTURE_GAU) {
      const std::string inventory = from_library.out.substr(0, from_library.out.find("\n\n") + 1);
      EXPECT_EQ(std::count(inventory.begin(), inventory.end(), '\n'), 8) << gau;
    }
  }
}

TEST(GauInventory, ReadsTheFileByContentWhateverItsName) {
  SKIP_UNLESS_BUILT(ENGINE_GAU);
  const std::string renamed = temp_file("module.bin", read_bytes(ENGINE_GAU));
  Output result = run({"inspect", renamed});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, run({"inspect", ENGINE_GAU}).out);
  std::filesystem::remove(renamed);
}

// The import table as the cross toolchain's own dumper reads it.
std::vector<panelhost::PeImport> imports_by_objdump(const std::string& path) {
  const std::string command = "i686-w64-mingw32-objdump -p '" + path + "'";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot run objdump");
  std::vector<panelhost::PeImport> imports;
  char line[512];
  bool in_table = false;
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::string text(line);
    if (text.rfind("\tDLL Name: ", 0) == 0) {
      imports.push_back({text.substr(11, text.find_last_not_of("\r\n") - 10), {}});
      in_table = false;
    } else if (text.rfind("\tvma:  Hint/Ord", 0) == 0) {
      in_table = true;
    } else if (in_table && text.size() > 1 && text[0] == '\t') {
      // "\tf148\t  277  DeleteCriticalSection"
      const auto last_space = text.find_last_of(' ');
      imports.back().functions.push_back(text.substr(last_space + 1, text.find_last_not_of("\r\n") - last_space));
    } else {
      in_table = false;
    }
  }
  pclose(pipe);
  return imports;
}

TEST(GauExports, ExactlyLinkageAndImportTableAndTheImportsTheToolchainSees) {
  SKIP_UNLESS_BUILT(ENGINE_GAU, AUTOPILOT_GAU);
  for (const std::string& gau : {ENGINE_GAU, AUTOPILOT_GAU}) {
    const PeImage image = PeImage::read_file(gau);
    std::set<std::string> names;
    for (const auto& e : image.exports()) names.insert(e.name);
    EXPECT_EQ(names, (std::set<std::string>{"ImportTable", "Linkage"})) << gau;
    EXPECT_EQ(image.exports().size(), 2u);

    const auto expected = imports_by_objdump(gau);
    ASSERT_FALSE(expected.empty());
    ASSERT_EQ(image.imports().size(), expected.size()) << gau;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(image.imports()[i].dll, expected[i].dll);
      EXPECT_EQ(image.imports()[i].functions, expected[i].functions) << expected[i].dll;
    }

    Output result = run({"inspect", "--exports", gau});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("  Linkage\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("  ImportTable\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("\n  USER32.dll: wsprintfA\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("\n  msvcrt.dll: "), std::string::npos) << result.out;
  }
}

TEST(GauResources, ListsTheFixtureBitmapsByNumber) {
  SKIP_UNLESS_BUILT(FIXTURE_GAU);
  Output result = run({"inspect", "--resources", FIXTURE_GAU});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out,
            "bitmap  width x height  bits\n"
            "0x0100  4 x 3           8\n"
            "0x0101  3 x 2           24\n"
            "0x0900  9 x 2           1\n");
}

TEST(GauResources, BitmapsDecodeTopRowFirstAndSkipNamedAndOtherResources) {
  SKIP_UNLESS_BUILT(FIXTURE_GAU);
  const PeImage image = PeImage::read_file(FIXTURE_GAU);
  // The reader sees the named bitmap and the data block too.
  std::size_t named = 0, data_blocks = 0;
  for (const auto& r : image.resources()) {
    if (r.type.id == panelhost::RESOURCE_TYPE_BITMAP && r.name.named && r.name.name == "FACE") ++named;
    if (!r.type.named && r.type.id == 10 && r.name.id == 7) ++data_blocks;
  }
  EXPECT_EQ(named, 1u);
  EXPECT_EQ(data_blocks, 1u);

  const auto bitmaps = panelhost::load_bitmaps_from_gau(FIXTURE_GAU);
  EXPECT_EQ(bitmaps.ids(), (std::vector<std::uint32_t>{0x100, 0x101, 0x900}));
  const auto* face = bitmaps.find(0x100);
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->at(0, 0), 0xFF0000u);  // top row red
  EXPECT_EQ(face->at(1, 1), 0x00FF00u);
  EXPECT_EQ(face->at(0, 1), 0x000000u);
  EXPECT_EQ(face->at(3, 2), 0x0000FFu);  // bottom row blue
  const auto* needle = bitmaps.find(0x101);
  ASSERT_NE(needle, nullptr);
  EXPECT_EQ(needle->at(0, 0), 0xFFFFFFu);
  EXPECT_EQ(needle->at(2, 0), 0xFFFF00u);
  EXPECT_EQ(needle->at(1, 1), 0x808080u);
  const auto* second = bitmaps.find(0x900);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->at(0, 0), 0xFFFFFFu);
  EXPECT_EQ(second->at(1, 0), 0x000000u);
  EXPECT_EQ(second->at(8, 0), 0xFFFFFFu);
  EXPECT_EQ(second->at(1, 1), 0xFFFFFFu);

  // The module's artwork is found through its .gau.
  EXPECT_EQ(panelhost::find_module_bitmaps(FIXTURE_GAU).ids(), bitmaps.ids());
}

TEST(GauResources, AModuleWithoutBitmapsSaysSo) {
  SKIP_UNLESS_BUILT(FIXTURE_GAU);
  Bytes bytes = read_bytes(FIXTURE_GAU);
  put32(bytes, Layout(bytes).directory(2), 0);  // no resource directory
  put32(bytes, Layout(bytes).directory(2) + 4, 0);
  const std::string bare = temp_file("bare.gau", bytes);
  Output result = run({"inspect", "--resources", bare});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, bare + " has no bitmap resources\n");
  std::filesystem::remove(bare);
}

// Each shipped module carries the project's version, read back from the file.
TEST(GauVersion, EachModuleCarriesTheProjectVersion) {
  const std::array<std::uint16_t, 4> numbers = {PANEL_VERSION_MAJOR, PANEL_VERSION_MINOR, PANEL_VERSION_PATCH, 0};
  for (const auto& [gau, file] : {std::pair{ENGINE_GAU, "engine_panel.gau"}, {AUTOPILOT_GAU, "autopilot_panel.gau"}}) {
    const auto version = panelhost::read_version_info(PeImage::read_file(gau));
    ASSERT_TRUE(version.has_value()) << gau;
    EXPECT_EQ(version->file_version, numbers) << gau;
    EXPECT_EQ(version->product_version, numbers) << gau;
    EXPECT_EQ(version->string("FileVersion"), PANEL_VERSION) << gau;
    EXPECT_EQ(version->string("ProductVersion"), PANEL_VERSION) << gau;
    EXPECT_EQ(version->string("ProductName"), PANEL_PRODUCT_NAME) << gau;
    EXPECT_EQ(version->string("OriginalFilename"), file) << gau;
    EXPECT_EQ(version->string("FileDescription").rfind(PANEL_PRODUCT_NAME " ", 0), 0u) << gau;
    EXPECT_EQ(version->string("no such key"), "");
    Output result = run({"inspect", gau});
    EXPECT_EQ(result.out.substr(0, result.out.find('\n', result.out.find('\n') + 1) + 1),
              "product  " PANEL_PRODUCT_NAME " " PANEL_VERSION "\nfile     " + std::string(file) +
                  " " PANEL_VERSION ".0: " + version->string("FileDescription") + "\n");
  }
  EXPECT_FALSE(panelhost::read_version_info(PeImage::read_file(FIXTURE_GAU)).has_value());
  Output version = run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "panelhost " PANEL_VERSION "\n");
}

// ---------------------------------------------------------------------------
// Damaged files

struct Damage {
  const char* name;
  const std::string* file;  // the good file it starts from
  std::function<void(Bytes&, const PeImage&)> apply;
  const char* expected;  // part of the message
};

// File offset of the relocation entry that lists `rva`.
std::size_t relocation_entry(const Bytes& b, const PeImage& image, std::uint32_t rva) {
  const Layout layout(b);
  const std::uint32_t dir_rva = get32(b, layout.directory(5));
  const std::uint32_t dir_size = get32(b, layout.directory(5) + 4);
  const std::size_t start = offset_of(image, dir_rva);
  for (std::size_t at = start; at < start + dir_size;) {
    const std::uint32_t page = get32(b, at);
    const std::uint32_t size = get32(b, at + 4);
    for (std::size_t e = at + 8; e < at + size; e += 2) {
      const std::uint16_t entry = get16(b, e);
      if ((entry >> 12) == 3 && page + (entry & 0xFFFu) == rva) return e;
    }
    at += size;
  }
  throw std::runtime_error("no relocation for the RVA");
}

std::uint32_t linkage_rva(const PeImage& image) { return image.find_export("Linkage")->rva; }

// RVA of the first gauge's root element, and of its next_elements list.
std::uint32_t va_at(const Bytes& b, const PeImage& image, std::uint32_t rva) { return get32(b, offset_of(image, rva)); }
std::uint32_t first_root_rva(const Bytes& b, const PeImage& image) {
  const std::uint32_t base = image.image_base();
  const std::uint32_t gauge = va_at(b, image, linkage_rva(image) + 24) - base;
  const std::uint32_t elements = va_at(b, image, gauge + 8) - base;
  return va_at(b, image, elements) - base;
}

// The resource root and the first entry of each level below it.
struct ResourceTree {
  ResourceTree(const Bytes& b, const PeImage& image) {
    const Layout layout(b);
    root = offset_of(image, get32(b, layout.directory(2)));
    type_entry = root + 16;
    name_dir = root + (get32(b, type_entry + 4) & 0x7FFFFFFF);
    name_entry = name_dir + 16;
    language_dir = root + (get32(b, name_entry + 4) & 0x7FFFFFFF);
    language_entry = language_dir + 16;
    data_entry = root + get32(b, language_entry + 4);
  }
  std::size_t root, type_entry, name_dir, name_entry, language_dir, language_entry, data_entry;
};

// File offset of the module's version resource (VS_VERSIONINFO): its key
// at +6, its fixed part at +40, its first child (StringFileInfo) at +92.
std::size_t version_at(const PeImage& image) {
  for (const auto& r : image.resources()) {
    if (!r.type.named && r.type.id == panelhost::RESOURCE_TYPE_VERSION) return offset_of(image, r.data_rva);
  }
  throw std::runtime_error("no version resource in the test file");
}

const std::vector<Damage>& damages() {
  static const std::vector<Damage> table = {
      {"version block longer than its resource", &ENGINE_GAU,
       [](Bytes& b, const PeImage& i) { put16(b, version_at(i), 0xFFFF); }, "block at offset 0 is 65535 bytes long"},
      {"version key without its end", &ENGINE_GAU, [](Bytes& b, const PeImage& i) { put16(b, version_at(i), 20); },
       "the version resource's key at offset 6 has no end"},
      {"version resource of another kind", &ENGINE_GAU,
       [](Bytes& b, const PeImage& i) { put16(b, version_at(i) + 6, 'X'); },
       "the version resource begins with 'XS_VERSION_INFO'"},
      {"version fixed part without its signature", &ENGINE_GAU,
       [](Bytes& b, const PeImage& i) { put32(b, version_at(i) + 40, 0); }, "lacks its signature 0xFEEF04BD"},
      {"version strings past their parent", &ENGINE_GAU,
       [](Bytes& b, const PeImage& i) { put16(b, version_at(i) + 92, 0xFFF0); },
       "block at offset 92 is 65520 bytes long, past its parent's end"},
      {"bad e_lfanew far past the end", &ENGINE_GAU, [](Bytes& b, const PeImage&) { put32(b, 0x3C, 0xFFFFFFF0); },
       "PE header offset 0xFFFFFFF0 is outside the file"},
      {"e_lfanew inside the DOS header", &ENGINE_GAU, [](Bytes& b, const PeImage&) { put32(b, 0x3C, 4); },
       "PE header offset 0x4 is outside the file"},
      {"e_lfanew at bytes without a signature", &ENGINE_GAU, [](Bytes& b, const PeImage&) { put32(b, 0x3C, 0x40); },
       "no PE signature at offset 0x40"},
      {"64-bit machine", &ENGINE_GAU, [](Bytes& b, const PeImage&) { put16(b, Layout(b).coff, 0x8664); },
       "machine 0x8664 is not 32-bit x86"},
      {"not a library", &ENGINE_GAU,
       [](Bytes& b, const PeImage&) { put16(b, Layout(b).coff + 18, get16(b, Layout(b).coff + 18) & 0xDFFF); },
       "lacks the DLL flag"},
      {"PE32+ optional header", &ENGINE_GAU, [](Bytes& b, const PeImage&) { put16(b, Layout(b).optional, 0x20B); },
       "64-bit module"},
      {"optional header too small", &ENGINE_GAU, [](Bytes& b, const PeImage&) { put16(b, Layout(b).coff + 16, 40); },
       "too small for PE32"},
      {"absurd section count", &ENGINE_GAU, [](Bytes& b, const PeImage&) { put16(b, Layout(b).coff + 2, 0xFFFF); },
       "the section table claims 65535 sections, more than the 96 a Windows module may have"},
      {"section count past the file", &ENGINE_GAU,
       [](Bytes& b, const PeImage&) {
         // 96 sections are allowed, but the file ends after the tenth header.
         put16(b, Layout(b).coff + 2, 96);
         b.resize(Layout(b).section(10));
       },
       "section table (96 sections) runs past the end of the file"},
      {"absurd data directory count", &ENGINE_GAU,
       [](Bytes& b, const PeImage&) { put32(b, Layout(b).optional + 92, 0x10000000); }, "268435456 data directories"},
      {"section pointing outside the file", &ENGINE_GAU,
       [](Bytes& b, const PeImage&) { put32(b, Layout(b).section(1) + 20, 0x7FFFFF00); },
       "section 2 '.data' points outside the file"},
      {"section size past the end", &ENGINE_GAU,
       [](Bytes& b, const PeImage&) { put32(b, Layout(b).section(0) + 16, 0xFFFFFFFF); },
       "section 1 '.text' points outside the file"},
      {"export directory outside", &ENGINE_GAU,
       [](Bytes& b, const PeImage&) { put32(b, Layout(b).directory(0), 0x7FFFFFF0); },
       "the export directory at RVA 0x7FFFFFF0 (40 bytes) lies outside the file"},
      {"export directory too small", &ENGINE_GAU,
       [](Bytes& b, const PeImage&) { put32(b, Layout(b).directory(0) + 4, 8); }, "less than its 40-byte header"},
      {"absurd export count", &ENGINE_GAU,
       [](Bytes& b, const PeImage& i) { put32(b, offset_of(i, get32(b, Layout(b).directory(0))) + 20, 0x40000000); },
       "the export directory lists 1073741824 functions"},
      {"export name table outside", &ENGINE_GAU,
       [](Bytes& b, const PeImage& i) { put32(b, offset_of(i, get32(b, Layout(b).directory(0))) + 32, 0xFFFFFFF0); },
       "the export name table at RVA 0xFFFFFFF0"},
      {"export name without an end", &ENGINE_GAU,
       [](Bytes& b, const PeImage& i) {
         const std::size_t names = offset_of(i, get32(b, offset_of(i, get32(b, Layout(b).directory(0))) + 32));
         // Point the first name at the last byte of its section's data.
         const std::uint32_t dir = get32(b, Layout(b).directory(0));
         const auto& s = *std::find_if(i.sections().begin(), i.sections().end(), [&](const auto& section) {
           return dir >= section.virtual_address && dir < section.virtual_address + section.virtual_size;
         });
         put32(b, names, s.virtual_address + s.virtual_size - 1);
         b[s.raw_offset + s.virtual_size - 1] = 'x';
       },
       "export name 0 at RVA"},
      {"export ordinal past the functions", &ENGINE_GAU,
       [](Bytes& b, const PeImage& i) {
         put16(b, offset_of(i, get32(b, offset_of(i, get32(b, Layout(b).directory(0))) + 36)), 7);
       },
       "export name 0 refers to function 7 of 2"},
      {"import directory outside", &ENGINE_GAU,
       [](Bytes& b, const PeImage&) { put32(b, Layout(b).directory(1), 0x7FFFFFF0); },
       "the import directory at RVA 0x7FFFFFF0"},
      {"imported library name outside", &ENGINE_GAU,
       [](Bytes& b, const PeImage& i) { put32(b, offset_of(i, get32(b, Layout(b).directory(1))) + 12, 0x7FFFFFF0); },
       "the name of imported library 1 at RVA 0x7FFFFFF0"},
      {"import list outside", &ENGINE_GAU,
       [](Bytes& b, const PeImage& i) { put32(b, offset_of(i, get32(b, Layout(b).directory(1))), 0x7FFFFFF0); },
       "the import list of msvcrt.dll at RVA 0x7FFFFFF0"},
      {"resource directory outside", &ENGINE_GAU,
       [](Bytes& b, const PeImage&) { put32(b, Layout(b).directory(2), 0x7FFFFFF0); },
       "the resource type directory at RVA 0x7FFFFFF0"},
      {"relocation directory outside", &ENGINE_GAU,
       [](Bytes& b, const PeImage&) { put32(b, Layout(b).directory(5), 0x7FFFFFF0); },
       "the relocation directory at RVA 0x7FFFFFF0"},
      {"relocation block of size 0", &ENGINE_GAU,
       [](Bytes& b, const PeImage& i) { put32(b, offset_of(i, get32(b, Layout(b).directory(5))) + 4, 0); },
       "has size 0 (less than its 8-byte header)"},
      {"relocation block that would loop back", &ENGINE_GAU,
       [](Bytes& b, const PeImage& i) { put32(b, offset_of(i, get32(b, Layout(b).directory(5))) + 4, 0xFFFFFFF8); },
       "has size 0xFFFFFFF8, past the end of the relocation directory"},
      {"relocation of a 64-bit kind", &ENGINE_GAU,
       [](Bytes& b, const PeImage& i) {
         const std::size_t at = offset_of(i, get32(b, Layout(b).directory(5))) + 8;
         put16(b, at, static_cast<std::uint16_t>(0xA000 | (get16(b, at) & 0xFFF)));
       },
       "relocation type 10"},
      {"Linkage gauge pointer not relocated", &ENGINE_GAU,
       [](Bytes& b, const PeImage& i) {
         const std::size_t entry = relocation_entry(b, i, linkage_rva(i) + 24);
         put16(b, entry, get16(b, entry) & 0x0FFF);  // padding instead of a fixup
       },
       "Linkage gauge 1 at RVA"},
      {"Linkage gauge pointer below the image base", &ENGINE_GAU,
       [](Bytes& b, const PeImage& i) { put32(b, offset_of(i, linkage_rva(i) + 24), 0x10); }, "below the image base"},
      {"Linkage gauge pointer outside the image", &ENGINE_GAU,
       [](Bytes& b, const PeImage& i) { put32(b, offset_of(i, linkage_rva(i) + 24), i.image_base() + 0x7FFF0000); },
       "gauge header 1 at RVA 0x7FFF0000"},
      {"gauge name pointer not relocated", &ENGINE_GAU,
       [](Bytes& b, const PeImage& i) {
         const std::uint32_t gauge = va_at(b, i, linkage_rva(i) + 24) - i.image_base();
         const std::size_t entry = relocation_entry(b, i, gauge + 4);
         put16(b, entry, get16(b, entry) & 0x0FFF);
       },
       "the name pointer of gauge header 1"},
      {"element tree reaching its root again", &ENGINE_GAU,
       [](Bytes& b, const PeImage& i) {
         const std::uint32_t root = first_root_rva(b, i);
         const std::uint32_t next = va_at(b, i, root + 40) - i.image_base();
         put32(b, offset_of(i, next), root + i.image_base());
       },
       "the element tree of gauge 'power.management' reaches one element twice"},
      {"no Linkage export", &ENGINE_GAU,
       [](Bytes& b, const PeImage& i) {
         const std::size_t names = offset_of(i, get32(b, offset_of(i, get32(b, Layout(b).directory(0))) + 32));
         for (std::size_t n = 0; n < 2; ++n) {
           const std::size_t text = offset_of(i, get32(b, names + n * 4));
           if (b[text] == 'L') b[text] = 'l';
         }
       },
       "not a gauge module: it exports no Linkage"},
      {"resource directory pointing to itself", &FIXTURE_GAU,
       [](Bytes& b, const PeImage& i) { put32(b, ResourceTree(b, i).type_entry + 4, 0x80000000); },
       "the resource directory at offset 0x0 is reached twice"},
      {"resource directory pointing to its parent", &FIXTURE_GAU,
       [](Bytes& b, const PeImage& i) {
         put32(b, ResourceTree(b, i).name_entry + 4, 0x80000000u);  // the type directory above it
       },
       "is reached twice"},
      {"resource tree four levels deep", &FIXTURE_GAU,
       [](Bytes& b, const PeImage& i) {
         const ResourceTree t(b, i);
         put32(b, t.language_entry + 4, 0x80000000u | 0x7FFFFF00u);
       },
       "nests deeper than type, name and language"},
      {"absurd resource entry count", &FIXTURE_GAU,
       [](Bytes& b, const PeImage& i) { put16(b, ResourceTree(b, i).root + 14, 0xFFFF); }, "65535 entries"},
      {"resource data outside", &FIXTURE_GAU,
       [](Bytes& b, const PeImage& i) { put32(b, ResourceTree(b, i).data_entry, 0x7FFFFFF0); }, "the data of resource"},
      {"resource data larger than the file", &FIXTURE_GAU,
       [](Bytes& b, const PeImage& i) { put32(b, ResourceTree(b, i).data_entry + 4, 0xFFFFFFF0); },
       "the data of resource"},
      {"resource name outside", &FIXTURE_GAU,
       [](Bytes& b, const PeImage& i) { put32(b, ResourceTree(b, i).name_entry, 0x8FFFFFF0); },
       "the name of a resource at RVA"},
      {"bitmap header damaged", &FIXTURE_GAU,
       [](Bytes& b, const PeImage& i) {
         for (const auto& r : i.resources()) {
           if (r.type.id == 2 && r.name.id == 0x101) put32(b, offset_of(i, r.data_rva) + 4, 0);  // width 0
         }
       },
       "bitmap 0x0101: bitmap size 0 x 2 is out of range"},
  };
  return table;
}

TEST(GauDamage, EachDamagedFileGivesOneClearError) {
  SKIP_UNLESS_BUILT(ENGINE_GAU, AUTOPILOT_GAU, FIXTURE_GAU);
  for (const Damage& damage : damages()) {
    Bytes bytes = module_bytes(*damage.file);
    const PeImage good(bytes, "good");
    damage.apply(bytes, good);
    const std::string label = std::filesystem::path(*damage.file).filename().string();
    const std::string message = error_of(bytes, label);
    expect_one_line_error(message, label, damage.name);
    EXPECT_NE(message.find(damage.expected), std::string::npos)
        << damage.name << "\n  expected: " << damage.expected << "\n  got: " << message;
  }
}

// Cut short anywhere before the end of its last section, a module cannot be
// read; each length gives one line, never a crash or a hang.
TEST(GauDamage, TruncatedAtManyLengths) {
  SKIP_UNLESS_BUILT(ENGINE_GAU, AUTOPILOT_GAU, FIXTURE_GAU);
  for (const std::string* file : {&ENGINE_GAU, &FIXTURE_GAU}) {
    const Bytes& bytes = module_bytes(*file);
    const PeImage good(bytes, "good");
    const Layout layout(bytes);
    std::size_t end = 0;
    for (const auto& s : good.sections()) end = std::max<std::size_t>(end, s.raw_offset + s.raw_size);
    std::vector<std::size_t> lengths = {0,
                                        1,
                                        2,
                                        3,
                                        0x3C,
                                        0x3F,
                                        layout.pe,
                                        layout.pe + 3,
                                        layout.coff + 10,
                                        layout.optional + 2,
                                        layout.optional + 95,
                                        layout.section_table + 20,
                                        layout.section_table + layout.section_count * 40 - 1,
                                        end - 1};
    // Every header, then evenly through the sections (at most about 400 cuts,
    // so the 5 MB engine module stays quick under the sanitizers), and on
    // either side of each section's start and end.
    for (std::size_t n = 0; n < 4096 && n < end; n += 61) lengths.push_back(n);
    const std::size_t step = std::max<std::size_t>(61, end / 400);
    for (std::size_t n = 4096; n < end; n += step) lengths.push_back(n);
    for (const auto& s : good.sections()) {
      for (std::size_t edge : {std::size_t{s.raw_offset}, std::size_t{s.raw_offset} + s.raw_size}) {
        if (edge >= 1 && edge - 1 < end) lengths.push_back(edge - 1);
        if (edge < end) lengths.push_back(edge);
      }
    }
    for (std::size_t length : lengths) {
      const Bytes cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
      expect_one_line_error(error_of(cut, "cut.gau"), "cut.gau", "length " + std::to_string(length));
    }
  }
  EXPECT_EQ(error_of({'M', 'Z'}, "cut.gau"), "cut.gau: the DOS header is cut short (2 bytes)");
  EXPECT_EQ(error_of({}, "cut.gau"), "cut.gau: not a Windows module (no MZ header)");
}

// Inputs that once broke the reader.
TEST(GauDamage, KeptRegressionInputsGiveOneLine) {
  const std::filesystem::path data = TEST_DATA_DIR;
  if (!std::filesystem::is_directory(data)) GTEST_SKIP() << "no kept inputs";
  for (const auto& entry : std::filesystem::directory_iterator(data)) {
    if (entry.path().extension() != ".gau") continue;
    const std::string message = error_of(read_bytes(entry.path().string()), "kept.gau");
    if (!message.empty()) expect_one_line_error(message, "kept.gau", entry.path().filename().string());
  }
}

// ---------------------------------------------------------------------------
// Resource trees built to cost the walk: many directories, each small, that
// together hold more entries than the reader walks (4096 in all), or one
// directory reached from two entries.

// A resource tree whose root has one type per element of `names`, type t
// holding names[t] names, each name leading to a language directory with no
// entries. The language directories overlap in one block of zeros (each 16
// bytes, one byte after the last), so the entries cost 8 bytes apiece. With
// `shared`, every name leads to the same language directory.
Bytes resource_tree(const std::vector<std::uint32_t>& names, bool shared = false) {
  std::uint32_t name_entries = 0;
  for (std::uint32_t n : names) name_entries += n;
  const auto type_count = static_cast<std::uint32_t>(names.size());
  const std::uint32_t zeros = 16 + 8 * type_count + 16 * type_count + 8 * name_entries;
  Bytes tree(zeros + name_entries + 16, 0);
  put16(tree, 14, static_cast<std::uint16_t>(type_count));
  std::uint32_t directory = 16 + 8 * type_count, language = 0;
  for (std::uint32_t t = 0; t < type_count; ++t) {
    put32(tree, 16 + 8 * t, t + 1);
    put32(tree, 16 + 8 * t + 4, 0x80000000u | directory);
    put16(tree, directory + 14, static_cast<std::uint16_t>(names[t]));
    for (std::uint32_t i = 0; i < names[t]; ++i) {
      put32(tree, directory + 16 + 8 * i, i + 1);
      put32(tree, directory + 16 + 8 * i + 4, 0x80000000u | (zeros + (shared ? 0 : language++)));
    }
    directory += 16 + 8 * names[t];
  }
  return tree;
}

// The module with its resource section holding `tree` instead: the section
// moved to the end of the file and past every other section in memory, and
// the resource directory pointing at it.
Bytes with_resources(Bytes b, const Bytes& tree) {
  const Layout layout(b);
  std::size_t resources = 0;
  std::uint32_t end = 0;
  for (std::size_t i = 0; i < layout.section_count; ++i) {
    const std::size_t at = layout.section(i);
    if (std::string(reinterpret_cast<const char*>(&b[at]), 5) == ".rsrc") resources = at;
    end = std::max(end, get32(b, at + 12) + std::max(get32(b, at + 8), get32(b, at + 16)));
  }
  if (resources == 0) throw std::runtime_error("no .rsrc section in the test file");
  const std::uint32_t rva = (end + 0xFFF) & ~0xFFFu;
  b.resize((b.size() + 0x1FF) & ~std::size_t{0x1FF});
  const auto raw = static_cast<std::uint32_t>(b.size());
  b.insert(b.end(), tree.begin(), tree.end());
  const auto size = static_cast<std::uint32_t>(tree.size());
  put32(b, resources + 8, size);
  put32(b, resources + 12, rva);
  put32(b, resources + 16, size);
  put32(b, resources + 20, raw);
  put32(b, layout.directory(2), rva);
  put32(b, layout.directory(2) + 4, size);
  return b;
}

TEST(GauResources, TheWalkStopsPastItsBoundOfEntriesInAll) {
  SKIP_UNLESS_BUILT(FIXTURE_GAU);
  const std::string too_many = "the resource directories hold more than 4096 entries in all";
  struct Case {
    const char* name;
    Bytes tree;
    std::string expected;  // part of the message; empty: read, with no resources
  };
  const std::vector<Case> cases = {
      {"4096 entries in all (1 type, 4095 names)", resource_tree({4095}), ""},
      {"4097 entries in all (1 type, 4096 names)", resource_tree({4096}), too_many},
      // Each directory within the bound alone: it is the sum that is refused.
      {"4097 entries in all (2 types of 2047 and 2048 names)", resource_tree({2047, 2048}), too_many},
      {"4097 entries in all (4097 types)", resource_tree(std::vector<std::uint32_t>(4097, 0)), too_many},
      {"one language directory under three names", resource_tree({3}, true), "the resource directory at offset 0x"},
  };
  for (const Case& c : cases) {
    const Bytes bytes = with_resources(module_bytes(FIXTURE_GAU), c.tree);
    const std::string message = error_of(bytes, "tree.gau");
    if (c.expected.empty()) {
      EXPECT_EQ(message, "") << c.name;
      EXPECT_TRUE(PeImage(bytes, "tree.gau").resources().empty()) << c.name;
      continue;
    }
    expect_one_line_error(message, "tree.gau", c.name);
    EXPECT_NE(message.find(c.expected), std::string::npos) << c.name << ": " << message;
  }
}

// ---------------------------------------------------------------------------
// The command line

TEST(GauCommand, ErrorsPrintOneLineAndExitWithOne) {
  SKIP_UNLESS_BUILT(ENGINE_GAU);
  Bytes damaged = read_bytes(ENGINE_GAU);
  put32(damaged, 0x3C, 0xFFFFFFF0);
  const std::string bad = temp_file("damaged.gau", damaged);
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"inspect", bad}, "panelhost: " + bad + ": the PE header offset 0xFFFFFFF0 is outside the file\n"},
      {{"inspect", "--exports", bad}, "panelhost: " + bad + ": the PE header offset 0xFFFFFFF0 is outside the file\n"},
      {{"inspect", "--resources", FIXTURE_PANEL_PATH},
       std::string("panelhost: ") + FIXTURE_PANEL_PATH + " is not a 32-bit Windows module (no MZ header)\n"},
      {{"inspect", "--exports", "/no/such.gau"}, "panelhost: cannot read module /no/such.gau: no such file\n"},
  };
  for (const Case& c : cases) {
    Output result = run(c.args);
    EXPECT_EQ(result.status, 1) << c.args.back();
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.message);
  }
  std::filesystem::remove(bad);
}

TEST(GauCommand, UsageErrorsExitWithTwoAndHelpNamesTheOptions) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"inspect", "--exports"},
                                               {"inspect", "--symbols", ENGINE_GAU},
                                               {"inspect", "--resources", ENGINE_GAU, AUTOPILOT_GAU},
                                               {"inspect", "--resources"}}) {
    Output result = run(args);
    EXPECT_EQ(result.status, 2) << args.back();
    EXPECT_EQ(result.err.rfind("panelhost: inspect: ", 0), 0u) << result.err;
  }
  Output help = run({"help", "inspect"});
  EXPECT_NE(help.out.find("\n  --resources "), std::string::npos);
  EXPECT_NE(help.out.find("\n  --exports "), std::string::npos);
}

}  // namespace
