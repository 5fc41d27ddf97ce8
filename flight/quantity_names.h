// Units and plain-words meanings of the quantities the scenarios record, by
// the probe names they give them, for the report's summary table and its
// mode strips.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace flight {

struct Quantity {
  const char* name;     // the probe's name in the scenarios
  const char* unit;     // "" for a state, a lamp or a plain number
  const char* meaning;  // what it is, in plain words
  // A mode, hold or lamp: its states by value 0, 1, ... separated by '|'
  // ("off|on", "TO|MCT|CLB|CRZ"); "" for a measured quantity.
  const char* states;
};

// The entry for a probe name; nullptr when the name has none.
const Quantity* find_quantity(std::string_view name);

// The states of a quantity in value order; empty for a measured quantity.
std::vector<std::string> quantity_states(const Quantity& quantity);

}  // namespace flight
