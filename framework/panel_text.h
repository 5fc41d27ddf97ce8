// Element text and whole numbers from host values.
//
// Element text is formatted with wsprintfA, the platform's own formatter on
// Windows; other builds get a stand-in that gives the same text for the
// integer, string and character formats the gauges use ("%03d", "%3d",
// "%05d", "%5d", "%s", ...). Like the original it writes at most 1024
// characters and the NUL.
#pragma once

#include <cstdint>

#include "gauge.h"

#if defined(_WIN32)
extern "C" __declspec(dllimport) int __cdecl wsprintfA(char* out, const char* format, ...);
#else
int wsprintfA(char* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
#endif

// Size of a buffer that any wsprintfA output fits in.
inline constexpr unsigned WSPRINTF_BUFFER = 1025;

// A host value as a 32-bit integer: truncated toward zero, saturated to the
// 32-bit range, NaN as 0. Defined for every 64-bit real.
// The value cut toward zero and pinned to the 32-bit range; NaN gives 0.
inline std::int32_t pinned_int32(double value) {
  if (value != value) {  // NaN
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

#if defined(_WIN32)
// On Windows a call of its own: its argument is rounded to a 64-bit real on
// the way in whatever the x87 held it in.
std::int32_t to_int32(double value);
#else
// Natively inline: the SSE registers hold 64-bit reals already.
inline std::int32_t to_int32(double value) { return pinned_int32(value); }
#endif

// Writes text into the element's buffer, cut to its maximum characters.
void write_text(StringElement* element, const char* text);

// Writes value through a format holding one integer conversion. A value whose
// text would not fit in the element's maximum characters is replaced by the
// value nearest to it that fits (999 for "%03d" in three characters, -99 at
// the other end), so a readout pins at its limit rather than lose digits.
// Returns the value written.
std::int32_t write_number(StringElement* element, const char* format, std::int32_t value);
