// The few ways the live session writes numbers into its texts (the state's
// JSON, the recording, its messages), shared by the session's files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace panelhost::serve {

// 0x-hex, upper case: how tokens and event ids are written everywhere.
inline std::string hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

// Shortest text that reads back as the same double.
inline std::string exact(double value) {
  char text[40];
  for (int digits = 6; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    if (std::strtod(text, nullptr) == value) break;
  }
  return text;
}

}  // namespace panelhost::serve
