#include "resource_script.h"

#include <fstream>
#include <regex>
#include <stdexcept>

namespace artwork {

std::map<std::uint32_t, std::string> read_resource_script(const std::filesystem::path& script) {
  std::ifstream in(script);
  if (!in) throw std::runtime_error("cannot read " + script.string());
  std::map<std::uint32_t, std::string> out;
  const std::regex bitmap_line(R"re(^\s*(0[xX][0-9A-Fa-f]+|[0-9]+)\s+BITMAP\s+"([^"]+)"\s*$)re");
  const std::regex blank(R"(^\s*$)");
  std::string line;
  bool in_comment = false;
  for (int number = 1; std::getline(in, line); ++number) {
    std::string text;
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (in_comment) {
        // The comma expression clears the flag and also skips the '/' of the closing mark.
        if (line.compare(i, 2, "*/") == 0) in_comment = false, ++i;
        continue;
      }
      if (line.compare(i, 2, "/*") == 0) {
        in_comment = true;
        ++i;
        continue;
      }
      if (line.compare(i, 2, "//") == 0) break;
      text += line[i];
    }
    if (std::regex_match(text, blank)) continue;
    std::smatch match;
    const std::string where = script.string() + ":" + std::to_string(number) + ": ";
    if (!std::regex_match(text, match, bitmap_line)) throw std::runtime_error(where + "expected ID BITMAP \"FILE\"");
    // Base 0 lets stoul read the 0x form as hexadecimal.
    const auto id = static_cast<std::uint32_t>(std::stoul(match[1].str(), nullptr, 0));
    // emplace keeps the first file for an ID, and a repeat is an error rather than an override.
    if (!out.emplace(id, match[2].str()).second) throw std::runtime_error(where + "bitmap listed twice");
  }
  return out;
}

}  // namespace artwork
