// The gauge inventory of a module: one row per gauge in Linkage order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gauge.h"

namespace panelhost {

struct GaugeSummary {
  std::string name;
  std::uint32_t version = 0;
  std::uint32_t size_mm = 0;
  std::uint32_t root_bitmap = 0;
  std::size_t elements = 0;     // elements in the tree
  std::size_t mouse_areas = 0;  // entries, closing and end entries included
  bool gauge_callback = false;
  std::uint32_t help_id = 0;  // of the gauge-wide parent area, 0 = none
  // The mouse-area list up to its end entry: kind, box, cursor and help id
  // of each entry (handlers and flags left out).
  std::vector<MouseArea> areas;
};

// Loads the module on its own and reads its gauges. Throws HostError.
std::vector<GaugeSummary> inspect_module(const std::string& path);

// The inventory as an aligned table with a heading line; columns are
// separated by at least two spaces.
std::string format_inventory(const std::vector<GaugeSummary>& gauges);

// Every parent and child mouse area of every gauge, one line each, with its
// cursor by name and its help text (runtime/meanings.h): gauge, entry
// (1 = first of the list), kind, box, cursor, help id, help.
std::string format_mouse_areas(const std::vector<GaugeSummary>& gauges);

}  // namespace panelhost
