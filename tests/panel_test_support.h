// Shared by the tests that drive modules through the host.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/panel.h"

namespace paneltest {

// A panel with one module loaded afresh: every test starts from the module's
// state at load.
class ModuleTest : public ::testing::Test {
 protected:
  explicit ModuleTest(const char* path) : module(panel.load_module(path)) {}

  panelhost::GaugeId place(const std::string& gauge) { return panel.place(module, gauge); }

  // Key events since the last clear, as (id, value) pairs.
  std::vector<std::pair<std::uint32_t, std::int32_t>> events() const {
    std::vector<std::pair<std::uint32_t, std::int32_t>> out;
    for (const auto& event : panel.key_events()) out.emplace_back(event.id, event.value);
    return out;
  }

  panelhost::Panel panel;
  panelhost::ModuleId module;
};

}  // namespace paneltest
