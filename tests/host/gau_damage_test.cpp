// Damaged copies of the Windows modules, each of which must give one clear
// error: a table of damages, truncation at many lengths, kept regression
// inputs, and resource trees built to cost the walk.
#include "gau_reader_fixture.h"

namespace gau_reader_test {
namespace {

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
  // Walks the base relocation directory (data directory 5) block by block. Each block starts with
  // a page RVA and its own byte size, then holds 16-bit entries whose top four bits give the kind
  // and whose low twelve bits give an offset in the page. Only kind 3, a 32-bit fixup, is matched.
  // For example, page 0x1000 with entry 0x3018 lists RVA 0x1018. The result is the file offset of
  // that entry, so a damage can rewrite it in place; an RVA with no entry throws.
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
    // A block's size includes its 8-byte header, so adding it lands on the next block's page
    // field.
    at += size;
  }
  throw std::runtime_error("no relocation for the RVA");
}

// RVA of the exported Linkage record, from which the gauge header pointers are read at fixed
// offsets.
std::uint32_t linkage_rva(const PeImage& image) { return image.find_export("Linkage")->rva; }

// RVA of the first gauge's root element, and of its next_elements list.
std::uint32_t va_at(const Bytes& b, const PeImage& image, std::uint32_t rva) { return get32(b, offset_of(image, rva)); }
// Follows three stored pointers: Linkage+24 to the first gauge header, the header's +8 to its
// element list, and that list's first slot to the root element.
std::uint32_t first_root_rva(const Bytes& b, const PeImage& image) {
  const std::uint32_t base = image.image_base();
  const std::uint32_t gauge = va_at(b, image, linkage_rva(image) + 24) - base;
  const std::uint32_t elements = va_at(b, image, gauge + 8) - base;
  return va_at(b, image, elements) - base;
}

// The resource root and the first entry of each level below it.
struct ResourceTree {
  // Uses resource directory headers of 16 bytes followed by 8-byte entries (name or id, then
  // offset). An offset with the top bit set names a subdirectory, and all offsets are relative to
  // the resource root. Only the first entry at each level is followed.
  ResourceTree(const Bytes& b, const PeImage& image) {
    const Layout layout(b);
    root = offset_of(image, get32(b, layout.directory(2)));
    type_entry = root + 16;
    // The subdirectory bit is masked off to get the offset of the name directory from the root.
    name_dir = root + (get32(b, type_entry + 4) & 0x7FFFFFFF);
    name_entry = name_dir + 16;
    language_dir = root + (get32(b, name_entry + 4) & 0x7FFFFFFF);
    language_entry = language_dir + 16;
    // The language entry leads to a data entry, not a directory, so its offset is used without
    // masking.
    data_entry = root + get32(b, language_entry + 4);
  }
  std::size_t root, type_entry, name_dir, name_entry, language_dir, language_entry, data_entry;
};

// File offset of the module's version resource (VS_VERSIONINFO): its key
// at +6, its fixed part at +40, its first child (StringFileInfo) at +92.
std::size_t version_at(const PeImage& image) {
  // Picks the first resource with a numeric type equal to the version type; named types are
  // skipped even if their id field matches.
  for (const auto& r : image.resources()) {
    if (!r.type.named && r.type.id == panelhost::RESOURCE_TYPE_VERSION) return offset_of(image, r.data_rva);
  }
  throw std::runtime_error("no version resource in the test file");
}

// The table is built once, on the first call, and shared by every later use. Each `apply` receives
// the bytes to change and a PeImage parsed from the same bytes before any change, so it can find
// structures through the intact layout.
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
         // The count is already 96 here, but section(10) is the offset of the eleventh header, so
         // truncating there keeps only the first ten headers.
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
         // Export directory +32 holds the RVA of the name pointer table; `names` is its file
         // offset.
         const std::size_t names = offset_of(i, get32(b, offset_of(i, get32(b, Layout(b).directory(0))) + 32));
         // Point the first name at the last byte of its section's data.
         const std::uint32_t dir = get32(b, Layout(b).directory(0));
         // The section whose virtual range holds the export directory; its last byte is where the
         // first export name is made to start.
         const auto& s = *std::find_if(i.sections().begin(), i.sections().end(), [&](const auto& section) {
           return dir >= section.virtual_address && dir < section.virtual_address + section.virtual_size;
         });
         put32(b, names, s.virtual_address + s.virtual_size - 1);
         // That byte is made non-zero, so the name reaches the section's end without a terminator.
         b[s.raw_offset + s.virtual_size - 1] = 'x';
       },
       "export name 0 at RVA"},
      {"export ordinal past the functions", &ENGINE_GAU,
       [](Bytes& b, const PeImage& i) {
         // Export directory +36 is the name ordinal table; the first name's ordinal is set to 7 in
         // a module with two functions.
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
         // The first entry of the first relocation block, just past its 8-byte header.
         const std::size_t at = offset_of(i, get32(b, Layout(b).directory(5))) + 8;
         // Keeps the 12-bit offset and sets the kind to 10, a 64-bit fixup that a 32-bit module
         // does not use.
         put16(b, at, static_cast<std::uint16_t>(0xA000 | (get16(b, at) & 0xFFF)));
       },
       "relocation type 10"},
      {"Linkage gauge pointer not relocated", &ENGINE_GAU,
       [](Bytes& b, const PeImage& i) {
         // The entry that fixes up Linkage+24. Clearing its kind leaves the pointer stored but no
         // longer covered by any fixup.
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
         // The gauge header's name pointer sits at +4, and is unlisted the same way as the Linkage
         // pointer above.
         const std::uint32_t gauge = va_at(b, i, linkage_rva(i) + 24) - i.image_base();
         const std::size_t entry = relocation_entry(b, i, gauge + 4);
         put16(b, entry, get16(b, entry) & 0x0FFF);
       },
       "the name pointer of gauge header 1"},
      {"element tree reaching its root again", &ENGINE_GAU,
       [](Bytes& b, const PeImage& i) {
         const std::uint32_t root = first_root_rva(b, i);
         // The root element's +40 holds the address of its next_elements list.
         const std::uint32_t next = va_at(b, i, root + 40) - i.image_base();
         // The list's first slot is given the root's own address, so walking down from the root
         // comes back to it.
         put32(b, offset_of(i, next), root + i.image_base());
       },
       "the element tree of gauge 'power.management' reaches one element twice"},
      {"no Linkage export", &ENGINE_GAU,
       [](Bytes& b, const PeImage& i) {
         // Lower-cases a leading 'L' in each of the first two export names, so no export matches
         // "Linkage" any longer.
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
         // Marking the language entry as a subdirectory asks for a fourth level. The test expects
         // the depth error for it, not an error about the offset it points at.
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
           // Type 2 is the bitmap type. Offset 4 into the bitmap data is the info header's width
           // field.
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
    // A private copy, so damaging it leaves the shared module bytes for the next case intact.
    Bytes bytes = module_bytes(*damage.file);
    // Parsed before the damage is applied, so offsets come from the intact file.
    const PeImage good(bytes, "good");
    damage.apply(bytes, good);
    // The message is expected to start with this file name, and the damage's name labels any
    // failure.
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
    // `end` is the last byte any section's raw data reaches. Every length tried below stays under
    // it, so every cut must fail to read.
    std::size_t end = 0;
    for (const auto& s : good.sections()) end = std::max<std::size_t>(end, s.raw_offset + s.raw_size);
    // Lengths inside and just past the DOS header's e_lfanew field at 0x3C, around the PE
    // signature, COFF header, optional header and section table, and one byte short of the end.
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
    // A floor of 61 bytes keeps small files from being cut at every byte. For a 5,000,000-byte
    // module, end / 400 gives a step of 12,500, so about 400 cuts past the first 4096 bytes.
    const std::size_t step = std::max<std::size_t>(61, end / 400);
    for (std::size_t n = 4096; n < end; n += step) lengths.push_back(n);
    for (const auto& s : good.sections()) {
      for (std::size_t edge : {std::size_t{s.raw_offset}, std::size_t{s.raw_offset} + s.raw_size}) {
        // Both sides of each section boundary are kept only when under `end`; a section starting
        // at 0 contributes no cut before it.
        if (edge >= 1 && edge - 1 < end) lengths.push_back(edge - 1);
        if (edge < end) lengths.push_back(edge);
      }
    }
    for (std::size_t length : lengths) {
      // The first `length` bytes of the module.
      const Bytes cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
      expect_one_line_error(error_of(cut, "cut.gau"), "cut.gau", "length " + std::to_string(length));
    }
  }
  // The two smallest inputs have exact messages: a bare "MZ" and an empty file.
  EXPECT_EQ(error_of({'M', 'Z'}, "cut.gau"), "cut.gau: the DOS header is cut short (2 bytes)");
  EXPECT_EQ(error_of({}, "cut.gau"), "cut.gau: not a Windows module (no MZ header)");
}

// Inputs that once broke the reader.
TEST(GauDamage, KeptRegressionInputsGiveOneLine) {
  const std::filesystem::path data = TEST_DATA_DIR;
  // With no directory of kept inputs, the test is skipped, not failed.
  if (!std::filesystem::is_directory(data)) GTEST_SKIP() << "no kept inputs";
  for (const auto& entry : std::filesystem::directory_iterator(data)) {
    if (entry.path().extension() != ".gau") continue;
    const std::string message = error_of(read_bytes(entry.path().string()), "kept.gau");
    // An empty message means the kept file now reads; only an error has to be a single line.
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
  // `name_entries` counts names over all types. It sizes the block of zeros, one byte for each
  // language directory plus 16 for the last one's header.
  std::uint32_t name_entries = 0;
  for (std::uint32_t n : names) name_entries += n;
  const auto type_count = static_cast<std::uint32_t>(names.size());
  // Offset of the zeros: the root header and its type entries, plus each type's 16-byte header.
  // Their name entries add 8 bytes each. For names {2, 1}: 16 + 16 + 32 + 24 = 88, and the tree is
  // 88 + 3 + 16 = 107 bytes.
  const std::uint32_t zeros = 16 + 8 * type_count + 16 * type_count + 8 * name_entries;
  Bytes tree(zeros + name_entries + 16, 0);
  // The type count is stored as the root's id-entry count, so up to 65535 types fit.
  put16(tree, 14, static_cast<std::uint16_t>(type_count));
  std::uint32_t directory = 16 + 8 * type_count, language = 0;
  for (std::uint32_t t = 0; t < type_count; ++t) {
    put32(tree, 16 + 8 * t, t + 1);
    // Each type entry points, as a subdirectory, at its own name directory, laid out one after
    // another.
    put32(tree, 16 + 8 * t + 4, 0x80000000u | directory);
    put16(tree, directory + 14, static_cast<std::uint16_t>(names[t]));
    for (std::uint32_t i = 0; i < names[t]; ++i) {
      put32(tree, directory + 16 + 8 * i, i + 1);
      // Language directory i starts at zeros + i and reads 16 zero bytes, a header with no
      // entries. With `shared`, every name points at zeros + 0.
      put32(tree, directory + 16 + 8 * i + 4, 0x80000000u | (zeros + (shared ? 0 : language++)));
    }
    // Moves past this name directory's header and its entries to where the next type's begins.
    directory += 16 + 8 * names[t];
  }
  return tree;
}

// The module with its resource section holding `tree` instead: the section
// moved to the end of the file and past every other section in memory, and
// the resource directory pointing at it.
Bytes with_resources(Bytes b, const Bytes& tree) {
  // `b` is taken by copy, so the caller's bytes stay as they were.
  const Layout layout(b);
  std::size_t resources = 0;
  std::uint32_t end = 0;
  for (std::size_t i = 0; i < layout.section_count; ++i) {
    const std::size_t at = layout.section(i);
    // The section is found by the first five bytes of its header's name field.
    if (std::string(reinterpret_cast<const char*>(&b[at]), 5) == ".rsrc") resources = at;
    // Section header +12 is the virtual address, +8 the virtual size and +16 the raw size. `end`
    // is the highest address any section reaches in memory.
    end = std::max(end, get32(b, at + 12) + std::max(get32(b, at + 8), get32(b, at + 16)));
  }
  if (resources == 0) throw std::runtime_error("no .rsrc section in the test file");
  // The new RVA is rounded up to 0x1000. For example, end 0x5A234 gives 0x5B000.
  const std::uint32_t rva = (end + 0xFFF) & ~0xFFFu;
  // The file is padded to a multiple of 0x200 so the tree's raw offset starts on that boundary.
  b.resize((b.size() + 0x1FF) & ~std::size_t{0x1FF});
  const auto raw = static_cast<std::uint32_t>(b.size());
  b.insert(b.end(), tree.begin(), tree.end());
  const auto size = static_cast<std::uint32_t>(tree.size());
  // The .rsrc header's virtual size, address, raw size and raw offset are rewritten to cover only
  // the appended tree.
  put32(b, resources + 8, size);
  put32(b, resources + 12, rva);
  put32(b, resources + 16, size);
  put32(b, resources + 20, raw);
  // Data directory 2 gets the same RVA and size. The old resource bytes stay in the file but
  // nothing refers to them.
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
  // Entries are counted over every directory visited: types plus names, since the language
  // directories hold none. {4095} gives 1 + 4095 = 4096, which is within the bound, and one more
  // name makes 4097.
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
    // The accepted tree leads only to empty language directories, so the module reads and lists no
    // resources.
    if (c.expected.empty()) {
      EXPECT_EQ(message, "") << c.name;
      EXPECT_TRUE(PeImage(bytes, "tree.gau").resources().empty()) << c.name;
      continue;
    }
    // A refused tree must still give a single line naming the file, and that line must hold the
    // expected fragment.
    expect_one_line_error(message, "tree.gau", c.name);
    EXPECT_NE(message.find(c.expected), std::string::npos) << c.name << ": " << message;
  }
}

}  // namespace
}  // namespace gau_reader_test
