// The engine module's gauges as the host lists them.
#include <gtest/gtest.h>

#include "runtime/inventory.h"

// Named, then anonymous: the module's test files are compiled together.
namespace inventory {
namespace {

// Checks the host's inventory of the engine module as one whole string, so a changed gauge, a
// reordered row or a shifted column fails the test.
TEST(EnginePanelInventory, MatchesTheGaugeTable) {
  // One row per gauge under a header. Some gauges share values: proprpm1 and proprpm2 have the
  // same root bitmap, and torque1 and torque2 the same help id.
  const std::string expected =
      "gauge             version  size mm  root bitmap  elements  mouse areas  gauge callback  help id\n"
      "power.management  700      100      0x1000       6         7            no              0xAD91\n"
      "starters          700      100      0x2500       8         16           no              0\n"
      "torque1           700      100      0x2900       10        5            yes             0xAB70\n"
      "torque2           700      100      0x3000       10        5            yes             0xAB70\n"
      "proprpm1          700      100      0x3100       6         3            yes             0xAB58\n"
      "proprpm2          700      100      0x3100       6         3            yes             0xAB58\n"
      "throttle.levers   700      100      0x4450       23        25           yes             0\n";
  // EXPECT_EQ compares every character, including the padding spaces and the final newline.
  EXPECT_EQ(panelhost::format_inventory(panelhost::inspect_module(ENGINE_PANEL_PATH)), expected);
}

}  // namespace
}  // namespace inventory
