// Numbers as the host's text formats write them (panel scripts, scenarios):
// reading a number or a token from a word, and writing a value or an id back
// in messages.
#pragma once

#include <cstdint>
#include <string>

namespace panelhost {

// A number as the text formats write it: decimal, 0x-hexadecimal, nan, inf,
// -inf. Throws HostError "'WORD' is not a WHAT" when the word is none of
// these.
double parse_number(const std::string& word, const char* what);

// A host variable or key event id: a whole number from 0 to 0xFFFFFFFF,
// decimal or 0x-hexadecimal. Throws HostError "'WORD' is not a token number".
std::uint32_t parse_token(const std::string& word);

// A value in a message or a CSV cell: six significant digits ("%.6g").
std::string format_value(double value);

// An id in a message: "0x" and upper-case hex digits.
std::string hex(std::uint32_t value);

}  // namespace panelhost
