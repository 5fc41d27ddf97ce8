/*
 * Reads the host's input files under a size limit and prepares names and text for its messages.
 * read_input_file accepts only an existing regular file, refuses at once when the reported size is
 * over the limit, and still counts the bytes it actually reads. is_plain_file_name screens names,
 * and escaped turns any bytes into one printable line for HostError text.
 */
#include "runtime/input_file.h"

#include <algorithm>
#include <cstdint>
#include <fstream>

#include "runtime/panel.h"

namespace panelhost {

std::string read_input_file(const std::filesystem::path& path, std::size_t limit, std::string_view kind) {
  const std::string name = path.string();
  const std::string what(kind);
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  if (error || !std::filesystem::exists(status)) throw HostError("cannot read " + what + " " + name + ": no such file");
  if (!std::filesystem::is_regular_file(status)) {
    throw HostError("cannot read " + what + " " + name + ": not a regular file");
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) throw HostError("cannot read " + what + " " + name);
  auto too_large = [&] {
    return HostError("cannot read " + what + " " + name + ": larger than " + std::to_string(limit) + " bytes");
  };
  // The reported size only allows an early refusal; when it cannot be had, the reading loop still
  // enforces the limit.
  const std::uintmax_t claimed = std::filesystem::file_size(path, error);
  if (!error && claimed > limit) throw too_large();
  // Read in pieces and at most one byte past the limit: enough to tell a file
  // that is too large, whatever its size claimed to be, without holding room
  // for the limit when the file is small.
  std::string content;
  content.reserve(error ? 0 : static_cast<std::size_t>(claimed) + 1);
  char piece[1 << 16];
  while (content.size() <= limit) {
    // Asking for at most limit + 1 - size bytes stops the string one byte past the limit: a limit
    // of 10 stops after 11 bytes.
    const std::size_t want = std::min(sizeof piece, limit + 1 - content.size());
    in.read(piece, static_cast<std::streamsize>(want));
    const auto got = static_cast<std::size_t>(in.gcount());
    content.append(piece, got);
    // A short read means end of file or an error; in.bad() tells the two apart.
    if (got < want) break;
  }
  if (in.bad()) throw HostError("cannot read " + what + " " + name);
  if (content.size() > limit) throw too_large();
  return content;
}

}  // namespace panelhost

namespace panelhost {

bool is_plain_file_name(std::string_view name) {
  // ".." is refused anywhere in the name, so "a..b" is rejected too.
  if (name.empty() || name == "." || name.find("..") != std::string_view::npos) return false;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F) return false;
  }
  return true;
}

std::string escaped(std::string_view text) {
  static const char HEX[] = "0123456789abcdef";
  std::string result;
  result.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      result += "\\n";
    } else if (c == '\t') {
      result += "\\t";
    } else if (c == '\r') {
      result += "\\r";
    } else if (c == '\\') {
      // The backslash is doubled so that an escape in the result cannot be mistaken for a
      // backslash that was in the input.
      result += "\\\\";
    } else if (byte < 0x20 || byte >= 0x7F) {
      // Every other control byte and every byte from 0x7F up, UTF-8 included, becomes two
      // lowercase hex digits: a NUL gives \x00, byte 0xC3 gives \xc3.
      result += "\\x";
      result += HEX[byte >> 4];
      result += HEX[byte & 0xF];
    } else {
      result += c;
    }
  }
  return result;
}

}  // namespace panelhost
