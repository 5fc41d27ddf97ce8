// The autopilot module's gauges as the host lists them.
#include <gtest/gtest.h>

#include "runtime/inventory.h"

// Named, then anonymous: the module's test files are compiled together.
namespace inventory {
namespace {

// Each column must agree with gauges() in declarations_test. The element counts are 15, 18, 7, 2,
// 1, 2 and 2. Controls has 36 mouse areas (eleven buttons times three rows, plus outer parent,
// end-parent and end-list), the two displays have 4, and each selector has 5.
TEST(AutopilotPanelInventory, MatchesTheGaugeTable) {
  const std::string expected =
      "gauge                 version  size mm  root bitmap  elements  mouse areas  gauge callback  help id\n"
      "Autopilot controls    800      100      0x2800       15        36           no              0\n"
      "Autopilot display     800      100      0x2900       18        4            no              0\n"
      "Autopilot ADIdisplay  800      100      0x2910       7         4            no              0\n"
      "vs_wheel              800      40       0x2400       2         5            no              0xAD94\n"
      "alt_knob              800      40       0x2500       1         5            no              0xAD8D\n"
      "hdg_knob              800      40       0x2600       2         5            no              0xAD8D\n"
      "crs_knob              800      40       0x2700       2         5            no              0xAD86\n";
  // The comparison is exact, so column spacing and the upper-case hex of the help ids are part of
  // the format.
  EXPECT_EQ(panelhost::format_inventory(panelhost::inspect_module(AUTOPILOT_PANEL_PATH)), expected);
}

}  // namespace
}  // namespace inventory
