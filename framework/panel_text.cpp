#include "panel_text.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#if !defined(_WIN32)
int wsprintfA(char* out, const char* format, ...) {
  va_list args;
  va_start(args, format);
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
