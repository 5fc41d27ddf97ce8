/*
 * Reads numbers and token ids from words of the panel text formats and writes values and ids back
 * as text. parse_token builds on parse_number, so a word that is no number at all fails with the
 * token message only after parse_number's own check has passed.
 */
#include "runtime/values.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "runtime/panel.h"

namespace panelhost {

double parse_number(const std::string& word, const char* what) {
  if (word == "nan") return std::nan("");
  if (word == "inf" || word == "+inf") return INFINITY;
  if (word == "-inf") return -INFINITY;
  char* end = nullptr;
  errno = 0;
  // A 0x word is read by strtoull as a whole number, so "0x10" gives 16, while "0x1.8" stops at
  // the dot and is refused below.
  double value = (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X'))
                     ? static_cast<double>(std::strtoull(word.c_str(), &end, 16))
                     : std::strtod(word.c_str(), &end);
  // The whole word: a NUL inside it does not end the number early.
  if (word.empty() || end != word.c_str() + word.size() || errno == ERANGE) {
    throw HostError(std::string("'") + word + "' is not a " + what);
  }
  return value;
}

std::uint32_t parse_token(const std::string& word) {
  double value = parse_number(word, "token number");
  // Written negated so that NaN, for which every comparison is false, is refused too; "inf", "-1"
  // and "1.5" fail here.
  if (!(value >= 0 && value <= 4294967295.0) || value != std::floor(value)) {
    throw HostError("'" + word + "' is not a token number");
  }
  return static_cast<std::uint32_t>(value);
}

// As printf's "%.6g" writes it, at a fraction of the cost (CSV cells).
std::string format_value(double value) {
  char text[64];
  const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
  return std::string(text, written.ptr);
}

std::string hex(std::uint32_t value) {
  char text[16];
  // "0x" plus at most eight hex digits and the NUL fit in the 16 bytes.
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

}  // namespace panelhost
