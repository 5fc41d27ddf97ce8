// The resource-script reader: bitmap lines and comments read, and every
// malformed script refused with one printable line naming the script and line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "draw/resource_script.h"

namespace {

std::filesystem::path write_script(const std::string& name, const std::string& text) {
  const auto path = std::filesystem::path(::testing::TempDir()) / name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

TEST(ResourceScript, ReadsBitmapLinesPastComments) {
  const auto path = write_script("good.rc",
                                 "// bitmaps\n/* a block\n 1 BITMAP \"no.bmp\" */\n0x100 BITMAP \"face.bmp\"\n"
                                 "257 BITMAP \"needle.bmp\" // trailing\n0xFFFF BITMAP \"last.bmp\"\n");
  const auto listed = panelhost::read_resource_script(path);
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed.at(0x100), "face.bmp");
  EXPECT_EQ(listed.at(257), "needle.bmp");
  EXPECT_EQ(listed.at(0xFFFF), "last.bmp");
}

struct BadScript {
  const char* name;
  const char* text;
  const char* expected;  // the message after "FILE:"
};

class ResourceScriptRefuses : public ::testing::TestWithParam<BadScript> {};

TEST_P(ResourceScriptRefuses, WithOnePrintableLine) {
  const BadScript& c = GetParam();
  const auto path = write_script(std::string(c.name) + ".rc", c.text);
  try {
    panelhost::read_resource_script(path);
    FAIL() << "read without an error";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()), path.string() + ":" + c.expected);
  }
}

void PrintTo(const BadScript& c, std::ostream* out) { *out << c.name; }

INSTANTIATE_TEST_SUITE_P(
    Cases, ResourceScriptRefuses,
    ::testing::Values(
        BadScript{"number_too_big", "0x10000 BITMAP \"a.bmp\"\n",
                  "1: expected ID BITMAP \"FILE.bmp\" with a number up to 0xFFFF, got \"0x10000 BITMAP \"a.bmp\"\""},
        BadScript{"listed_twice", "1 BITMAP \"a.bmp\"\n0x1 BITMAP \"b.bmp\"\n", "2: bitmap 0x1 is listed twice"},
        BadScript{"unquoted", "\n1 BITMAP a.bmp\n",
                  "2: expected ID BITMAP \"FILE.bmp\" with a number up to 0xFFFF, got \"1 BITMAP a.bmp\""},
        // Found by the fuzzer: an empty name was kept as a bitmap's file.
        BadScript{"empty_file_name", "0x100 BITMAP \"\"\n",
                  "1: expected ID BITMAP \"FILE.bmp\" with a number up to 0xFFFF, got \"0x100 BITMAP \"\"\""},
        // Found by the fuzzer: control bytes went into the message as they were.
        BadScript{"control_bytes", "1 BIT\rMAP \"a\x05.bmp\xa2\"\n",
                  "1: expected ID BITMAP \"FILE.bmp\" with a number up to 0xFFFF, got \"1 BIT\\x0dMAP "
                  "\"a\\x05.bmp\\xa2\"\""}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
