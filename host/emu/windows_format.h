// The text formatting of USER32's wsprintfA, for modules run by emulation.
//
// A conversion is %[-][#][0][width][.precision][h|l]type with type one of
// c C d i u x X s S p and %% for a percent sign; there is no floating point.
// Width pads with blanks (zeros with '0', on the right with '-'), precision is
// the least number of digits of a number and the most characters taken from a
// string, '#' puts 0x or 0X before a hexadecimal number. A type letter the
// formatter does not know is written as it stands. The output stops at 1024
// characters.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace panelhost {

inline constexpr std::size_t WINDOWS_FORMAT_LIMIT = 1024;

// next_word gives the variadic arguments one 32-bit stack word at a time;
// read_string reads the NUL-terminated text at a guest address (at most the
// given number of characters; wide when the flag is set).
std::string windows_format(
    std::string_view format, const std::function<std::uint32_t()>& next_word,
    const std::function<std::string(std::uint32_t address, std::size_t max, bool wide)>& read_string);

}  // namespace panelhost
