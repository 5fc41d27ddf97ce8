/*
 * Expands a wsprintfA-style format string into a std::string. Each argument is pulled through
 * next_word, and string text through read_string. The main loop copies plain characters as they
 * stand. For each conversion it parses flags, width, precision and a size letter, then builds a
 * sign or radix prefix and a digit or text body, pads them to the width and appends both. Output
 * stops growing once it reaches WINDOWS_FORMAT_LIMIT and is cut to that length at the end.
 */
#include "emu/windows_format.h"

#include <algorithm>

namespace panelhost {

namespace {

// Digits are produced least significant first and inserted at the front; the do-while yields "0"
// for zero, and 255 in base 16 upper gives "FF".
std::string digits_of(std::uint32_t value, unsigned base, bool upper) {
  const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string out;
  do {
    out.insert(out.begin(), set[value % base]);
    value /= base;
  } while (value != 0);
  return out;
}

}  // namespace

std::string windows_format(std::string_view format, const std::function<std::uint32_t()>& next_word,
                           const std::function<std::string(std::uint32_t, std::size_t, bool)>& read_string) {
  std::string out;
  std::size_t i = 0;
  auto digits = [&](std::size_t& at) {
    std::size_t value = 0;
    while (at < format.size() && format[at] >= '0' && format[at] <= '9') {
      // Clamping stops a long digit run from overflowing: a width of 99999 becomes 1024.
      value = std::min<std::size_t>(value * 10 + static_cast<std::size_t>(format[at] - '0'), WINDOWS_FORMAT_LIMIT);
      ++at;
    }
    return value;
  };
  // The limit is checked only before each format character, so one conversion can push past it;
  // the resize at the end trims that.
  while (i < format.size() && out.size() < WINDOWS_FORMAT_LIMIT) {
    char c = format[i++];
    if (c != '%') {
      out += c;
      continue;
    }
    // A lone '%' at the end of the format is dropped.
    if (i >= format.size()) break;
    if (format[i] == '%') {
      out += '%';
      ++i;
      continue;
    }
    bool left = false, alternate = false, zero = false;
    // Flags may come in any order and repeat; a '0' read here is a flag, so the width starts at
    // the first nonzero digit.
    for (;; ++i) {
      if (i < format.size() && format[i] == '-') {
        left = true;
      } else if (i < format.size() && format[i] == '#') {
        alternate = true;
      } else if (i < format.size() && format[i] == '0') {
        zero = true;
      } else {
        break;
      }
    }
    std::size_t width = digits(i);
    bool has_precision = false;
    std::size_t precision = 0;
    if (i < format.size() && format[i] == '.') {
      ++i;
      has_precision = true;
      precision = digits(i);
    }
    bool wide = false, narrow = false;
    if (i < format.size() && (format[i] == 'l' || format[i] == 'h')) {
      (format[i] == 'l' ? wide : narrow) = true;
      ++i;
    }
    // A format that ends inside a conversion drops the partial conversion without taking an
    // argument.
    if (i >= format.size()) break;
    char type = format[i++];
    std::string body, prefix;
    bool number = true;
    switch (type) {
      case 'd':
      case 'i': {
        auto value = static_cast<std::int32_t>(next_word());
        // Negating in unsigned arithmetic keeps INT32_MIN valid: 0x80000000 gives the magnitude
        // 2147483648.
        std::uint32_t magnitude =
            value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
        body = digits_of(magnitude, 10, false);
        if (value < 0) prefix = "-";
        break;
      }
      case 'u':
        body = digits_of(next_word(), 10, false);
        break;
      case 'x':
      case 'X':
      case 'p': {
        std::uint32_t value = next_word();
        body = digits_of(value, 16, type != 'x');
        if (type == 'p') {
          has_precision = true;
          // %p always shows at least 8 uppercase hex digits, so 0x1A prints as 0000001A, and '#'
          // adds no prefix.
          precision = std::max<std::size_t>(precision, 8);
        } else if (alternate && value != 0) {
          prefix = type == 'x' ? "0x" : "0X";
        }
        break;
      }
      case 'c':
      case 'C':
        number = false;
        body = std::string(1, static_cast<char>(next_word() & 0xFF));
        // A NUL character writes nothing, but the empty body is still padded to the width.
        if (body[0] == '\0') body.clear();
        break;
      case 's':
      case 'S': {
        number = false;
        std::uint32_t address = next_word();
        // %S is wide unless 'h' is given, and %s is narrow unless 'l' is given.
        bool wide_text = (type == 'S' && !narrow) || (type == 's' && wide);
        std::size_t max = has_precision ? precision : WINDOWS_FORMAT_LIMIT;
        // A null address gives "(null)" cut to the precision, so %.3s prints "(nu".
        body = address == 0 ? std::string("(null)").substr(0, max) : read_string(address, max, wide_text);
        break;
      }
      default:
        // Not a conversion: the letter itself.
        number = false;
        body = std::string(1, type);
        // An unknown type letter takes no argument and ignores any width.
        width = 0;
        break;
    }
    // Precision zeros go into the body after the prefix: %#.4x of 0x1f gives 0x001f.
    if (number && has_precision && body.size() < precision) body.insert(0, precision - body.size(), '0');
    std::size_t length = prefix.size() + body.size();
    if (length < width) {
      std::size_t pad = width - length;
      if (left) {
        body.append(pad, ' ');
      } else if (zero) {
        // With '0', padding goes between prefix and body, so %05d of -42 gives -0042; strings are
        // zero-padded too.
        body.insert(0, pad, '0');
      } else {
        // Blank padding goes before the sign, so %5d of -42 gives "  -42".
        prefix.insert(0, pad, ' ');
      }
    }
    out += prefix;
    out += body;
  }
  if (out.size() > WINDOWS_FORMAT_LIMIT) out.resize(WINDOWS_FORMAT_LIMIT);
  return out;
}

}  // namespace panelhost
