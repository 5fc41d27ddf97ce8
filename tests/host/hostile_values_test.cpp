// The hostile-value sweep itself, against the fixture module: it must reach
// every area and catch a text written past its element's maximum.
#include <gtest/gtest-spi.h>

#include "hostile_values_support.h"

namespace {

TEST(HostileValueSweep, ReachesEveryChildAreaOfTheFixture) {
  panelhost::Panel panel;
  auto module = panel.load_module(FIXTURE_PANEL_PATH);
  auto dial = panel.place(module, "fixture.dial");
  auto centres = paneltest::child_area_centres(panel.header(dial));
  // The rogue area (which calls a missing service) is last; hit the others.
  ASSERT_EQ(centres.size(), 5u);
  for (std::size_t i = 0; i + 1 < centres.size(); ++i) {
    EXPECT_TRUE(panel.mouse_down(dial, centres[i].first, centres[i].second)) << i;
    panel.mouse_up();
  }
  EXPECT_EQ(centres[1], (std::pair<int, int>{60, 60}));  // inside the nested parent
}

TEST(HostileValueSweep, CatchesATextPastItsMaximum) {
  panelhost::Panel panel;
  auto module = panel.load_module(FIXTURE_PANEL_PATH);
  auto dial = panel.place(module, "fixture.dial");
  panel.set_var(0x30, 9.0);  // the careless string writes nine characters into a three-character element
  panel.update();
  EXPECT_NONFATAL_FAILURE(paneltest::expect_texts_fit(panel, {dial}, "in the fixture"),
                          "text 'XXXX' past 3 characters");
}

}  // namespace
