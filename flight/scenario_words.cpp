/*
 * Turns the words of scenario lines into typed values, and every reader turns a parser's
 * runtime_error into a ScenarioError so that the runner's catch can put the file and line in front
 * of it. number and token hand the word to the panelhost parsers. whole_number, duration_updates
 * and coordinates are built on number and add their own range checks. comparison reads an operator
 * word into a Comparison, whose holds later applies it to a value and a reference.
 */
#include "scenario_words.h"

#include <cmath>

#include "aircraft_model.h"
#include "runtime/values.h"

namespace flight {

namespace {

// The largest pixel coordinate a point may name: far beyond any panel, small
// enough that every later sum and conversion stays exact.
constexpr double MAX_COORDINATE = 1e6;

}  // namespace

// Only runtime_error is caught; its message is passed on unchanged, so the word the parser named
// stays in the report.
double number(const std::string& word, const char* what) {
  try {
    return panelhost::parse_number(word, what);
  } catch (const std::runtime_error& e) {
    throw ScenarioError(e.what());
  }
}

std::uint32_t token(const std::string& word) {
  try {
    return panelhost::parse_token(word);
  } catch (const std::runtime_error& e) {
    throw ScenarioError(e.what());
  }
}

int whole_number(const std::string& word, const char* what, int minimum) {
  double value = number(word, what);
  // The test is written negated so that NaN, for which every comparison is false, is rejected too,
  // as is inf. The 1e9 ceiling keeps the cast to int exact. For example, "2.5" fails the floor
  // test, and "-1" fails when minimum is 0.
  if (!(value >= minimum && value <= 1e9) || value != std::floor(value)) {
    throw ScenarioError("'" + word + "' is not a " + what + " (a whole number from " + std::to_string(minimum) + ")");
  }
  return static_cast<int>(value);
}

std::uint64_t duration_updates(const std::string& word) {
  // A trailing 's' means seconds; the rest of the word is read as a plain number.
  if (!word.empty() && word.back() == 's') {
    double seconds = number(word.substr(0, word.size() - 1), "duration in seconds");
    // The negated test also rejects NaN. The 1e6 cap keeps the product small enough for llround,
    // which rounds to the nearest update with halves going away from zero.
    if (!(seconds >= 0 && seconds <= 1e6)) throw ScenarioError("'" + word + "' is not a duration");
    return static_cast<std::uint64_t>(std::llround(seconds * aircraft::UPDATES_PER_SECOND));
  }
  // Without the suffix, the word must be a whole count of updates from 0.
  return static_cast<std::uint64_t>(whole_number(word, "number of updates", 0));
}

std::pair<double, double> coordinates(const std::string& text, const std::string& word) {
  // `text` is only the X,Y part, which may be what follows "GAUGE:" or "AREA+"; `word` is the
  // whole point, used for messages. The split is at the first comma, so for "3,4,5" the text "4,5"
  // goes to number, which decides.
  const auto comma = text.find(',');
  if (comma == std::string::npos) throw ScenarioError("expected X,Y in '" + word + "'");
  const double x = number(text.substr(0, comma), "pixel");
  const double y = number(text.substr(comma + 1), "pixel");
  // fabs of NaN or inf never compares <= the bound, so non-finite values fail here as well.
  if (!(std::fabs(x) <= MAX_COORDINATE && std::fabs(y) <= MAX_COORDINATE)) {
    throw ScenarioError("'" + word + "' is not a point: pixel coordinates are finite numbers within +/-1e6");
  }
  return {x, y};
}

// With a NaN value, every op gives false except NOT_EQUAL, which gives true.
bool Comparison::holds(double value, double reference) const {
  switch (op) {
    case Op::LESS:
      return value < reference;
    case Op::LESS_EQUAL:
      return value <= reference;
    case Op::GREATER:
      return value > reference;
    case Op::GREATER_EQUAL:
      return value >= reference;
    case Op::EQUAL:
      return value == reference;
    case Op::NOT_EQUAL:
      return value != reference;
    case Op::WITHIN:
      // The tolerance is inclusive: value 10.5, reference 10 and ~0.5 hold.
      return std::fabs(value - reference) <= tolerance;
  }
  return false;
}

Comparison comparison(const std::string& word) {
  static const std::pair<const char*, Comparison::Op> ops[] = {
      {"<", Comparison::Op::LESS},           {"<=", Comparison::Op::LESS_EQUAL}, {">", Comparison::Op::GREATER},
      {">=", Comparison::Op::GREATER_EQUAL}, {"==", Comparison::Op::EQUAL},      {"!=", Comparison::Op::NOT_EQUAL},
  };
  for (const auto& [name, op] : ops) {
    // Words are matched whole, so "<=" never matches as "<".
    if (word == name) return {op, 0.0};
  }
  // A lone "~" is shorter than two characters and falls through to the error below. "~0.5" gives
  // WITHIN with tolerance 0.5.
  if (word.size() > 1 && word[0] == '~') {
    double tolerance = number(word.substr(1), "tolerance");
    // The negated test rejects NaN as well as negative tolerances.
    if (!(tolerance >= 0)) throw ScenarioError("'" + word + "': the tolerance must not be negative");
    return {Comparison::Op::WITHIN, tolerance};
  }
  throw ScenarioError("expected a comparison (< <= > >= == != or ~TOL), got '" + word + "'");
}

}  // namespace flight
