// What the handbook says about each gauge, gathered by handbook.cpp, and the
// HTML pages that say it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "runtime/panel.h"

namespace panelhost::handbook {

// Updates after a click whose key events count as its own: a torque hold, the
// slowest to answer, steps every 7 ticks.
inline constexpr int UPDATES_AFTER_CLICK = 10;

struct StateFacts {
  std::string name;
  std::string actions;
  std::string picture;  // relative to the handbook's folder
};

struct AreaFacts {
  int number = 0;  // 1.. in list order of the child areas
  PixBox box;      // in gauge pixels
  std::int32_t cursor = 0;
  std::uint32_t help_id = 0;  // of the nearest parent that has one
  std::uint32_t trigger_flags = 0;
  std::vector<KeyEvent> sends;              // during the click
  std::vector<KeyEvent> sends_next_update;  // in the updates after it, beyond what they send without
};

struct GaugeFacts {
  std::string module;
  std::string name;
  std::string stem;  // of its page's and pictures' file names
  std::pair<int, int> size;
  double scale = 1.0;  // of its pictures
  std::vector<StateFacts> states;
  std::vector<AreaFacts> areas;
  std::string areas_picture;
  std::set<std::uint32_t> slots;      // tokens of its element slots
  std::set<std::uint32_t> looked_up;  // tokens its code looked up
};

struct ModuleFacts {
  std::string name;
  std::vector<GaugeFacts> gauges;
};

// index.html and MODULE/STEM.html for every gauge.
void write_pages(const std::vector<ModuleFacts>& modules, const std::filesystem::path& out);

}  // namespace panelhost::handbook
