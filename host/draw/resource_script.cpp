/*
 * Reads a module's resource script and turns its bitmap lines into a map from number to file name.
 * read_resource_script loads the whole file and passes its text to parse_resource_script. That
 * strips comments line by line and requires every other non-blank line to be a number, BITMAP and
 * a quoted name.
 */
#include "draw/resource_script.h"

#include <cctype>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace panelhost {

namespace {

std::string trim(const std::string& s) {
  std::size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

// A line as a message shows it: control bytes and bytes past ASCII as \xNN,
// so a message stays one printable line whatever the file holds.
std::string printable(const std::string& text) {
  static const char HEX[] = "0123456789abcdef";
  std::string result;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // The backslash is escaped too, so a \xNN in a message always stands for one byte; a tab shows
    // as \x09.
    if (byte < 0x20 || byte >= 0x7F || c == '\\') {
      result += "\\x";
      result += HEX[byte >> 4];
      result += HEX[byte & 0xF];
    } else {
      result += c;
    }
  }
  return result;
}

}  // namespace

std::map<std::uint32_t, std::string> read_resource_script(const std::filesystem::path& script) {
  std::ifstream in(script, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read resource script " + script.string());
  std::ostringstream text;
  text << in.rdbuf();
  return parse_resource_script(text.str(), script.string());
}

std::map<std::uint32_t, std::string> parse_resource_script(const std::string& content, const std::string& origin) {
  std::istringstream in(content);
  std::map<std::uint32_t, std::string> listed;
  std::string line;
  bool in_comment = false;
  for (int number = 1; std::getline(in, line); ++number) {
    // Comments: // to the end of the line and /* ... */ across lines.
    std::string text;
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (in_comment) {
        if (line.compare(i, 2, "*/") == 0) {
          in_comment = false;
          ++i;
        }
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
    text = trim(text);
    if (text.empty()) continue;
    const auto where = origin + ":" + std::to_string(number) + ": ";
    std::istringstream words(text);
    std::string id_text, kind;
    words >> id_text >> kind;
    std::string rest;
    std::getline(words, rest);
    rest = trim(rest);
    std::size_t used = 0;
    unsigned long id = 0;
    try {
      // Base 0 takes decimal, 0x hex and leading-zero octal ("010" is 8); a number out of range
      // throws and is counted as no number.
      id = std::stoul(id_text, &used, 0);
    } catch (const std::exception&) {
      used = 0;
    }
    // The whole first word must be the number, so "12abc" fails. The name needs its quotes at both
    // ends and at least one character between them, and is kept as written: `5 BITMAP "a.bmp"`
    // gives 5 -> a.bmp.
    if (used != id_text.size() || id > 0xFFFF || kind != "BITMAP" || rest.size() < 3 || rest.front() != '"' ||
        rest.back() != '"') {
      throw std::runtime_error(where + "expected ID BITMAP \"FILE.bmp\" with a number up to 0xFFFF, got \"" +
                               printable(text) + "\"");
    }
    // A repeated number is an error, not a replacement of the name listed first.
    if (!listed.emplace(static_cast<std::uint32_t>(id), rest.substr(1, rest.size() - 2)).second) {
      throw std::runtime_error(where + "bitmap " + id_text + " is listed twice");
    }
  }
  return listed;
}

}  // namespace panelhost
