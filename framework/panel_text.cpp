#include "panel_text.h"

#include <cmath>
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

bool parse_integer_format(const char* format, IntegerFormat& parsed) {
  if (format[0] != '%') return false;
  int at = 1;
  parsed.zeros = format[at] == '0';
  if (parsed.zeros) ++at;
  parsed.width = 0;
  for (int digits = 0; format[at] >= '0' && format[at] <= '9'; ++at, ++digits) {
    if (digits == 2) return false;
    parsed.width = parsed.width * 10 + (format[at] - '0');
  }
  return format[at] == 'd' && format[at + 1] == '\0';
}

// Writes the value as the C library writes it through that format; returns
// the length.
int format_integer(char* out, IntegerFormat format, int value) {
  char digits[10];
  int count = 0;
  unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  const int sign = value < 0 ? 1 : 0;
  const int pad = format.width > count + sign ? format.width - count - sign : 0;
  char* p = out;
  if (!format.zeros) {
    std::memset(p, ' ', static_cast<std::size_t>(pad));
    p += pad;
  }
  if (sign != 0) *p++ = '-';
  if (format.zeros) {
    std::memset(p, '0', static_cast<std::size_t>(pad));
    p += pad;
  }
  while (count > 0) *p++ = digits[--count];
  *p = '\0';
  return static_cast<int>(p - out);
}

}  // namespace

// The gauges' integer formats are written directly; anything else goes
// through the C library.
int wsprintfA(char* out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  IntegerFormat integer;
  if (parse_integer_format(format, integer)) {
    const int written = format_integer(out, integer, va_arg(args, int));
    va_end(args);
    return written;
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

std::int32_t to_int32(double value) {
  if (std::isnan(value)) {
    return 0;
  }
  if (value >= 2147483647.0) {
    return INT32_MAX;
  }
  if (value <= -2147483648.0) {
    return INT32_MIN;
  }
  return static_cast<std::int32_t>(value);
}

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
}  // namespace

std::int32_t write_number(StringElement* element, const char* format, std::int32_t value) {
  char buffer[WSPRINTF_BUFFER];
  for (int digits = 10; digits >= 0; --digits) {
    int length = wsprintfA(buffer, format, value);
    if (length >= 0 && static_cast<std::uint32_t>(length) <= element->max_chars) {
      break;
    }
    // Pin to the nearest value with one digit fewer than the limit tried last.
    std::int32_t limit = largest_with_digits(digits - 1);
    if (value > limit) {
      value = limit;
    } else if (value < -limit) {
      value = -limit;
    }
  }
  write_text(element, buffer);
  return value;
}
