#include "panel_text.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#if !defined(_WIN32)
namespace {

// A format that is one integer conversion and nothing else, with an optional
// zero flag and a width of at most two digits ("%d", "%3d", "%03d", "%5d").
struct IntegerFormat {
  bool zeros = false;
  int width = 0;
};

inline bool parse_integer_format(const char* format, IntegerFormat& parsed) {
  if (format[0] != '%') return false;
  const char* at = format + 1;
  parsed.zeros = *at == '0';
  at += parsed.zeros ? 1 : 0;
  parsed.width = 0;
  // Up to two digits; a third is not the 'd' looked for after them.
  if (const unsigned first = static_cast<unsigned char>(at[0]) - '0'; first <= 9) {
    parsed.width = static_cast<int>(first);
    ++at;
    if (const unsigned second = static_cast<unsigned char>(at[0]) - '0'; second <= 9) {
      parsed.width = parsed.width * 10 + static_cast<int>(second);
      ++at;
    }
  }
  return at[0] == 'd' && at[1] == '\0';
}

// The length of the value's text through that format.
int integer_length(IntegerFormat format, int value) {
  unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
  int length = value < 0 ? 2 : 1;
  for (; magnitude >= 10; magnitude /= 10) ++length;
  return format.width > length ? format.width : length;
}

// Writes the value's text of `length` characters (integer_length) and a NUL
// at out, the digits from the back.
inline void put_integer(char* out, IntegerFormat format, int value, int length) {
  unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
  char* p = out + length;
  *p = '\0';
  do {
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0 && !format.zeros) *--p = '-';
  const char fill = format.zeros ? '0' : ' ';
  while (p > out + (value < 0 && format.zeros ? 1 : 0)) {
    *--p = fill;
  }
  if (value < 0 && format.zeros) out[0] = '-';
}

}  // namespace

// The gauges' integer formats are written directly; anything else goes
// through the C library.
int wsprintfA(char* out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  IntegerFormat integer;
  if (parse_integer_format(format, integer)) {
    const int value = va_arg(args, int);
    va_end(args);
    const int length = integer_length(integer, value);
    put_integer(out, integer, value, length);
    return length;
  }
  int written = std::vsnprintf(out, WSPRINTF_BUFFER, format, args);
  va_end(args);
  if (written < 0) {
    out[0] = '\0';
    return 0;
  }
  return written < static_cast<int>(WSPRINTF_BUFFER) ? written : static_cast<int>(WSPRINTF_BUFFER) - 1;
}
#endif

#if defined(_WIN32)
std::int32_t to_int32(double value) { return pinned_int32(value); }
#endif

void write_text(StringElement* element, const char* text) {
  std::size_t length = std::strlen(text);
  if (length > element->max_chars) {
    length = element->max_chars;
  }
  std::memcpy(element->text, text, length);
  element->text[length] = '\0';
}

namespace {
// Largest magnitude with `digits` decimal digits.
std::int32_t largest_with_digits(int digits) {
  std::int32_t limit = 0;
  for (int i = 0; i < digits; ++i) {
    limit = limit * 10 + 9;
  }
  return limit;
}

// write_number through wsprintfA: the value is pinned until its text fits
// in the element's maximum characters, each time to the nearest value with
// one digit fewer (999 for three characters, -99 at the other end; 0 when no
// text fits, cut to the maximum). Both builds pin here: natively only a value
// that does not fit comes this way.
std::int32_t pin_and_write_number(StringElement* element, const char* format, std::int32_t value) {
  char buffer[WSPRINTF_BUFFER];
  for (int digits = 10; digits >= 0; --digits) {
    const int length = wsprintfA(buffer, format, value);
    if (length >= 0 && static_cast<std::uint32_t>(length) <= element->max_chars) {
      break;
    }
    // Pin to the nearest value with one digit fewer than the limit tried last.
    const std::int32_t limit = largest_with_digits(digits - 1);
    if (value > limit) {
      value = limit;
    } else if (value < -limit) {
      value = -limit;
    }
  }
  write_text(element, buffer);
  return value;
}
}  // namespace

std::int32_t write_number(StringElement* element, const char* format, std::int32_t value) {
#if !defined(_WIN32)
  // Natively a value in one of the gauges' integer formats whose text fits,
  // as most do, is written straight into the element.
  IntegerFormat integer;
  if (parse_integer_format(format, integer)) {
    const int length = integer_length(integer, value);
    if (static_cast<std::uint32_t>(length) <= element->max_chars) [[likely]] {
      put_integer(element->text, integer, value, length);
      return value;
    }
  }
#endif
  return pin_and_write_number(element, format, value);
}
