// The checks of a scenario: mark, and the expect-* commands that compare
// what the gauges show and send, the host variables and the probes. A check
// that holds is counted; one that does not throws ScenarioError saying what
// was expected and what was found.
#include <optional>

#include "runner.h"

namespace flight {

// A value to compare with: a number, or the name of a probe (its value now).
double Runner::reference(const std::string& word) {
  if (const Probe* p = series_.find_probe(word)) return probe_value(*p, source_);
  return number(word, "value or probe name");
}

void Runner::check(double actual, const std::string& op_word, double reference_value, const std::string& value_word,
                   const std::string& what) {
  if (!comparison(op_word).holds(actual, reference_value)) {
    std::string against = value_word;
    if (format_value(reference_value) != value_word) against += " (" + format_value(reference_value) + ")";
    throw ScenarioError("expected " + what + " " + op_word + " " + against + ", it is " + format_value(actual));
  }
  ++checks_;
}

void Runner::mark_command(const Words&) { events().mark(); }

void Runner::expect_event_command(const Words& w) {
  const std::uint32_t id = token(w[1]);
  std::optional<double> value;
  if (w.size() > 2) value = number(w[2], "event value");
  const KeyEventLog::SinceMark* since = events().since_mark(id);
  if (since != nullptr && (!value || events().sent_since_mark(id, *value))) {
    ++checks_;
    return;
  }
  const std::string seen = since ? "; it was sent with " + since->values : ", none was sent";
  throw ScenarioError("expected key event " + hex(id) + (value ? " with " + w[2] : "") + " since the mark" + seen);
}

void Runner::expect_no_event_command(const Words& w) {
  const std::uint32_t id = token(w[1]);
  if (const KeyEventLog::SinceMark* since = events().since_mark(id)) {
    throw ScenarioError("expected no key event " + hex(id) + " since the mark, but one was sent with " +
                        std::to_string(since->first.value) + " at update " + std::to_string(since->first.update));
  }
  ++checks_;
}

void Runner::expect_text_command(const Words& w) {
  const auto& view = element(w[1], w[2]);
  if (view.text != w[3]) {
    throw ScenarioError("expected element " + w[2] + " of " + w[1] + " to show \"" + w[3] + "\", it shows \"" +
                        view.text + "\"");
  }
  ++checks_;
}

void Runner::expect_value_command(const Words& w) {
  check(element(w[1], w[2]).value, w[3], reference(w[4]), w[4], "element " + w[2] + " of " + w[1]);
}

void Runner::expect_var_command(const Words& w) {
  check(scene().panel().var(token(w[1])), w[2], reference(w[3]), w[3], "variable " + w[1]);
}

void Runner::expect_command(const Words& w) {
  const Probe& p = series_.probe(w[1]);
  check(probe_value(p, source_), w[2], reference(w[3]), w[3], "probe " + p.name);
}

}  // namespace flight
