// The .gau reader: the Windows modules read from their files alone (their
// inventory, exports, bitmaps and version) and the command line's errors;
// damaged copies are in gau_damage_test.cpp.
#include "gau_reader_fixture.h"

namespace gau_reader_test {
namespace {

// ---------------------------------------------------------------------------
// Good files

TEST(GauInventory, EqualsTheInventoryOfTheNativeModule) {
  SKIP_UNLESS_BUILT(ENGINE_GAU, AUTOPILOT_GAU, FIXTURE_GAU);
  // Each built .gau is paired with the native library of the same module, and `inspect` on the
  // file must print exactly what `inspect` prints for the library, with only the version summary
  // in front.
  const std::vector<std::pair<std::string, std::string>> pairs = {
      {ENGINE_GAU, ENGINE_PANEL_PATH}, {AUTOPILOT_GAU, AUTOPILOT_PANEL_PATH}, {FIXTURE_GAU, FIXTURE_PANEL_PATH}};
  for (const auto& [gau, native] : pairs) {
    Output from_file = run({"inspect", gau});
    Output from_library = run({"inspect", native});
    EXPECT_EQ(from_file.status, 0) << from_file.err;
    EXPECT_EQ(from_file.err, "");
    // A real module's version comes first (the fixture has none).
    const auto version = panelhost::read_version_info(PeImage::read_file(gau));
    // Only the fixture lacks a version resource, so for it the expected prefix is the empty string
    // and the two outputs must match outright.
    EXPECT_EQ(version.has_value(), gau != FIXTURE_GAU) << gau;
    EXPECT_EQ(from_file.out, (version ? version->summary() : "") + from_library.out) << gau;
    // Seven gauges and a heading in each real module, then its mouse areas.
    if (gau != FIXTURE_GAU) {
      // The inventory runs up to and including the newline that starts the first blank line; with
      // a heading and seven gauge lines that is eight newlines. If there is no blank line, find
      // gives npos, adding one wraps to zero, the substring is empty and the count of zero fails
      // the check.
      const std::string inventory = from_library.out.substr(0, from_library.out.find("\n\n") + 1);
      EXPECT_EQ(std::count(inventory.begin(), inventory.end(), '\n'), 8) << gau;
    }
  }
}

TEST(GauInventory, ReadsTheFileByContentWhateverItsName) {
  SKIP_UNLESS_BUILT(ENGINE_GAU);
  // The copy's name ends in .bin, so matching output shows the reader goes by the file's bytes and
  // not by its extension.
  const std::string renamed = temp_file("module.bin", read_bytes(ENGINE_GAU));
  Output result = run({"inspect", renamed});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, run({"inspect", ENGINE_GAU}).out);
  std::filesystem::remove(renamed);
}

// The import table as the cross toolchain's own dumper reads it.
std::vector<panelhost::PeImport> imports_by_objdump(const std::string& path) {
  // objdump -p prints the private headers, which include each imported DLL followed by a Hint/Ord
  // table of its function names.
  const std::string command = "i686-w64-mingw32-objdump -p '" + path + "'";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot run objdump");
  std::vector<panelhost::PeImport> imports;
  char line[512];
  bool in_table = false;
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::string text(line);
    // The prefix is eleven characters, so the length is the index of the last non-newline
    // character minus ten; for "\tDLL Name: USER32.dll\n" that index is 20, giving the ten
    // characters "USER32.dll".
    if (text.rfind("\tDLL Name: ", 0) == 0) {
      imports.push_back({text.substr(11, text.find_last_not_of("\r\n") - 10), {}});
      // A new DLL ends any table still open; its own table starts only at the Hint/Ord heading
      // line that follows.
      in_table = false;
    } else if (text.rfind("\tvma:  Hint/Ord", 0) == 0) {
      in_table = true;
    } else if (in_table && text.size() > 1 && text[0] == '\t') {
      // "\tf148\t  277  DeleteCriticalSection"
      const auto last_space = text.find_last_of(' ');
      // The name is whatever follows the last space, up to the trailing newline; the hint and
      // ordinal columns before it are dropped.
      imports.back().functions.push_back(text.substr(last_space + 1, text.find_last_not_of("\r\n") - last_space));
    } else {
      // Any other line, such as the blank line after a table, closes the table so later indented
      // text is not taken as imports.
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
    // The set collapses duplicates, so this size check is what rules out a name exported twice.
    EXPECT_EQ(image.exports().size(), 2u);

    const auto expected = imports_by_objdump(gau);
    ASSERT_FALSE(expected.empty());
    // DLLs and their functions are compared in order, so the reader must list them in the same
    // order objdump does.
    ASSERT_EQ(image.imports().size(), expected.size()) << gau;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(image.imports()[i].dll, expected[i].dll);
      EXPECT_EQ(image.imports()[i].functions, expected[i].functions) << expected[i].dll;
    }

    // With --exports, export names appear indented by two spaces, and each import appears as its
    // DLL name, a colon and its functions.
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
  // One row per numeric bitmap, with its ID in hex, its size and its bits per pixel; the named
  // bitmap and the data block are left out.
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
    // Type 10 is the standard Windows RT_RCDATA resource type; this is the fixture's data block,
    // whose name is ID 7.
    if (!r.type.named && r.type.id == 10 && r.name.id == 7) ++data_blocks;
  }
  EXPECT_EQ(named, 1u);
  EXPECT_EQ(data_blocks, 1u);

  const auto bitmaps = panelhost::load_bitmaps_from_gau(FIXTURE_GAU);
  // Only the numeric bitmap IDs come back, in ascending order.
  EXPECT_EQ(bitmaps.ids(), (std::vector<std::uint32_t>{0x100, 0x101, 0x900}));
  const auto* face = bitmaps.find(0x100);
  ASSERT_NE(face, nullptr);
  // BMP rows are stored bottom-up, so red at y 0 and blue at y 2 of this 4 by 3 image show that
  // rows are flipped so the top row comes first.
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
  // The 1-bit bitmap decodes to white and black; checking x 8 in a row nine pixels wide covers a
  // row that does not fill its last byte.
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
  // Data directory 2 is the resource directory; both its RVA and its size are zeroed, so the
  // module reads as having no resources at all.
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
  // The fourth part of the binary version is expected to be zero, which is also why the summary
  // below shows PANEL_VERSION followed by ".0".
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
    // Asking for a key that is not present gives an empty string, not an error.
    EXPECT_EQ(version->string("no such key"), "");
    Output result = run({"inspect", gau});
    // The first two lines of inspect output, cut just after the second newline, are the product
    // line and then the file line with its description.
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
// The command line

TEST(GauCommand, ErrorsPrintOneLineAndExitWithOne) {
  SKIP_UNLESS_BUILT(ENGINE_GAU);
  Bytes damaged = read_bytes(ENGINE_GAU);
  // Offset 0x3C holds the PE header offset; 0xFFFFFFF0 points far past the end of the file.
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
    // A read error exits with status 1, prints nothing on stdout and prints one line on stderr
    // that starts with the program's name.
    EXPECT_EQ(result.status, 1) << c.args.back();
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.message);
  }
  std::filesystem::remove(bad);
}

TEST(GauCommand, UsageErrorsExitWithTwoAndHelpNamesTheOptions) {
  // The cases are a missing path, an unknown option, two paths and an option with no path; each
  // must be a usage error with status 2.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"inspect", "--exports"},
                                               {"inspect", "--symbols", ENGINE_GAU},
                                               {"inspect", "--resources", ENGINE_GAU, AUTOPILOT_GAU},
                                               {"inspect", "--resources"}}) {
    Output result = run(args);
    EXPECT_EQ(result.status, 2) << args.back();
    EXPECT_EQ(result.err.rfind("panelhost: inspect: ", 0), 0u) << result.err;
  }
  Output help = run({"help", "inspect"});
  // The help text for inspect must list each option on its own line, indented by two spaces.
  EXPECT_NE(help.out.find("\n  --resources "), std::string::npos);
  EXPECT_NE(help.out.find("\n  --exports "), std::string::npos);
}

}  // namespace
}  // namespace gau_reader_test
