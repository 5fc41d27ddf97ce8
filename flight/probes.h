// Probes: named quantities a scenario reads from the panel (a host variable,
// an element's value or text), the aircraft model or the key events, as
// numbers for checks and plots and as the cells of flight.csv.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "runtime/panel.h"

namespace flight {

struct Probe {
  enum class Kind { VAR, VALUE, TEXT, AIRCRAFT, COUNT };
  std::string name;
  Kind kind = Kind::VAR;
  std::uint32_t token = 0;  // VAR; event id for COUNT
  std::string gauge;        // VALUE, TEXT
  std::size_t index = 0;
  double scale = 1.0;
  std::string field;  // AIRCRAFT
};

// Where probe values come from; the scenario runner answers for its panel,
// its aircraft and its key-event log. Each throws ScenarioError when the
// thing asked for is not there.
struct ProbeSource {
  std::function<double(std::uint32_t token)> var;
  std::function<const panelhost::ElementView&(const std::string& gauge, std::size_t index)> element;
  std::function<double(const std::string& field)> aircraft;
  std::function<double(std::uint32_t id)> event_count;
  // The index of element INDEX_WORD of the gauge, checked to exist.
  std::function<std::size_t(const std::string& gauge, const std::string& index_word)> element_index;
};

// A probe from the words of a `probe` line ("probe NAME KIND ..."); asks
// `source` that its gauge element or aircraft quantity exists.
Probe parse_probe(const std::vector<std::string>& words, const ProbeSource& source);

// The probe's value now. A text probe reads the number its text starts with
// ("  42 %" is 42), and is NaN when the text starts with none.
double probe_value(const Probe& probe, const ProbeSource& source);

// Appends the probe's flight.csv cell: a number as panelhost::format_value
// writes it, "NaN" for anything not finite, or the text double-quoted.
void append_probe_cell(std::string& out, const Probe& probe, const ProbeSource& source);

}  // namespace flight
