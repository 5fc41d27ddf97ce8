// Reading the words of scenario lines: numbers, tokens, counts, durations,
// comparisons and points. Every reader throws ScenarioError with a message
// that names the word; the runner puts "FILE:LINE: " in front.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

namespace flight {

// A failed command or check, reported as "FILE:LINE: message".
class ScenarioError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Decimal, 0x-hexadecimal, nan, inf or -inf.
double number(const std::string& word, const char* what);
// A host variable or key event id.
std::uint32_t token(const std::string& word);
// A whole number from `minimum` to 1e9.
int whole_number(const std::string& word, const char* what, int minimum);
// "90" panel updates or "5s" simulated seconds, as a number of updates.
std::uint64_t duration_updates(const std::string& word);

// "X,Y": two finite coordinates within +/-1e6 (pixels of the panel or of a
// gauge, as the caller says); `word` names the whole point in messages.
std::pair<double, double> coordinates(const std::string& text, const std::string& word);

// One of < <= > >= == != or ~TOL (within TOL).
struct Comparison {
  enum class Op { LESS, LESS_EQUAL, GREATER, GREATER_EQUAL, EQUAL, NOT_EQUAL, WITHIN };
  Op op = Op::EQUAL;
  double tolerance = 0.0;

  bool holds(double value, double reference) const;
};
Comparison comparison(const std::string& word);

}  // namespace flight
