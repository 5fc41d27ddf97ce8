// Every autopilot gauge's declaration as the panel system reads it: header,
// elements in update order with their bitmaps, positions, tokens, flags,
// failure lists and text settings, and the mouse areas with their boxes,
// cursors, help ids and triggers.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "declaration_rows.h"
#include "panel_test_support.h"

// Named, then anonymous: the module's test files are compiled together.
namespace declarations {
namespace {

using paneltest::AreaRow;
using paneltest::ElementRow;
using paneltest::EMPTY_LIST;
using paneltest::NO_LIST;

// The autopilot's failure lists with a record: key 0x15 on the mode panel
// and its displays, key 0x14 on the vertical-speed wheel, both action 3.
constexpr paneltest::Failures KEY_15 = paneltest::failure(0x15, 3), KEY_14 = paneltest::failure(0x14, 3);

// One gauge's expected declaration: its name is matched against the module's gauge list and passed
// to place(), its size is checked against the header, its elements are listed in update order, and
// its mouse areas form the flattened list, including the parent, end-parent and end-list marker
// rows.
struct GaugeRow {
  const char* name;
  std::uint32_t size_mm;
  std::vector<ElementRow> elements;
  std::vector<AreaRow> areas;
};

// Buttons and the display gauges fire once per click, while the knob and wheel halves use REPEAT,
// which adds TRIGGER_REPEAT to the click bit.
constexpr std::uint32_t CLICK = TRIGGER_CLICK, REPEAT = TRIGGER_CLICK | TRIGGER_REPEAT;

// Controls: string settings shared by both hidden strings.
ElementRow hidden_string(int x, std::uint32_t t1, std::uint32_t t2, std::uint32_t t3) {
  // Every field is fixed except x and the three tokens. The width and height fields are 0 here,
  // whereas the display strings pass their width and 20 in the same positions. The field that
  // lamp() fills with its picture count holds 3, which matches the three-character read-back
  // checked in mode_panel_test.
  return {STRING, NO_BITMAP, x, 9, 1, 0x6, {t1, t2, t3}, 3, KEY_15, 0, 0, 0xfafafa, 0x0a0a0a};
}
// The picture count defaults to 2. Only the cycle lamp on token 0x318 passes 4, and
// mode_panel_test sees it step through pictures 1, 2 and 3.
ElementRow lamp(std::uint32_t bitmap, int x, int y, std::uint32_t token, std::uint32_t pictures = 2) {
  return {ICON, bitmap, x, y, 1, 0x7, {token, 0, 0}, pictures, KEY_15};
}
// Each button adds exactly three rows: a parent box carrying the help id, a child covering the
// same w by h from offset 0,0 that holds 5 and fires on click, and an end-parent. For example, 11
// buttons give 33 rows; adding the outer parent, end-parent and end-list rows makes 36, the
// mouse-area count in the inventory table.
std::vector<AreaRow> button(int x, int y, int w, int h, std::uint32_t help) {
  return {{AREA_PARENT, x, y, w, h, -1, help, 0, false},
          {AREA_CHILD, 0, 0, w, h, 5, 0, CLICK, true},
          {AREA_END_PARENT, 0, 0, 0, 0, 0, 0, 0, false}};
}

// Fifteen elements: the background, two hidden strings and twelve lamps. Their order is the update
// order, and mode_panel_test's element enum indexes it directly, so any reordering here must be
// mirrored there.
GaugeRow controls_row() {
  GaugeRow g{"Autopilot controls", 100, {}, {}};
  g.elements = {
      {STATIC_IMAGE, 0x2800, 0, 0, 0, 0x1, {0, 0, 0}, 0, NO_LIST},
      hidden_string(55, 0x3d, 0x1, 0x87),
      hidden_string(130, 0x74, 0x6d, 0x4a),
      lamp(0x1010, 161, 14, 0x77),
      lamp(0x1310, 161, 94, 0x6c),
      lamp(0x1110, 266, 14, 0x67),
      lamp(0x1510, 39, 94, 0x70),
      lamp(0x1610, 39, 134, 0x71),
      lamp(0x1910, 266, 134, 0x318, 4),
      lamp(0x1210, 39, 15, 0x6a),
      lamp(0x1410, 39, 55, 0x69),
      lamp(0x1710, 161, 55, 0x77),
      lamp(0x1810, 266, 55, 0x72),
      lamp(0x1840, 99, 52, 0x72),
      lamp(0x1870, 99, 14, 0x72),
  };
  // An outer parent with a zero box and no help id wraps all eleven buttons.
  g.areas = {{AREA_PARENT, 0, 0, 0, 0, -1, 0, 0, false}};
  // The boxes set the click targets used in mode_panel_test. For example, the first box at 161,94,
  // 45 by 28, has its centre at 161+22, 94+14 = 183,108, which is ALT_BUTTON.
  const std::vector<AreaRow> buttons[] = {
      button(161, 94, 45, 28, 0xad8c), button(161, 15, 45, 28, 0xad81), button(279, 15, 45, 28, 0xad80),
      button(39, 94, 50, 28, 0xad83),  button(39, 134, 50, 28, 0xad82), button(279, 134, 50, 28, 0xad80),
      button(39, 15, 50, 28, 0xad87),  button(39, 55, 50, 28, 0xad85),  button(161, 55, 50, 28, 0xad8a),
      button(279, 55, 50, 28, 0xad84), button(99, 52, 50, 28, 0xad80)};
  // Flattens the three rows of each button into the list, in button order.
  for (const auto& b : buttons) g.areas.insert(g.areas.end(), b.begin(), b.end());
  // Closes the outer parent; the end-list row must come last.
  g.areas.push_back({AREA_END_PARENT, 0, 0, 0, 0, 0, 0, 0, false});
  g.areas.push_back({AREA_END_LIST, 0, 0, 0, 0, 0, 0, 0, false});
  return g;
}

// Shared by the display and ADI gauges: a single 50 by 48 click child at the origin holding 0,
// which gives the four mouse areas listed in the inventory.
std::vector<AreaRow> display_areas() {
  return {{AREA_PARENT, 0, 0, 0, 0, -1, 0, 0, false},
          {AREA_CHILD, 0, 0, 50, 48, 0, 0, CLICK, true},
          {AREA_END_PARENT, 0, 0, 0, 0, 0, 0, 0, false},
          {AREA_END_LIST, 0, 0, 0, 0, 0, 0, 0, false}};
}

// Eighteen elements: the background followed by seventeen strings at depths 1 to 17. Some strings
// share a position, such as depths 4 and 5 at 153,83 on tokens 0x70 and 0x69. Value fields take 5
// characters in 70 px, labels take 18 in 200 px, and the 0x74 pair takes 3 and 11.
GaugeRow display_row() {
  constexpr std::uint32_t MODE = 0x969696, NUMBER = 0x32c832, LABEL = 0x0a960a;
  // Only position, depth, width, character limit, first token and colour vary. Flags 0x7, the
  // trailing tokens 0x1 and 0x87, height 20 and the black background are common to every string.
  auto s = [](int x, int y, int depth, int w, std::uint32_t max, std::uint32_t token, std::uint32_t colour) {
    return ElementRow{STRING, NO_BITMAP, x, y, depth, 0x7, {token, 0x1, 0x87}, max, KEY_15, w, 20, colour, 0x000000};
  };
  return {"Autopilot display",
          100,
          {{STATIC_IMAGE, 0x2900, 0, 0, 0, 0x1, {0, 0, 0}, 0, NO_LIST},
           s(288, 83, 1, 70, 5, 0x72, MODE),
           s(243, 83, 2, 70, 5, 0x6c, MODE),
           s(198, 83, 3, 70, 5, 0x6c, MODE),
           s(153, 83, 4, 70, 5, 0x70, MODE),
           s(153, 83, 5, 70, 5, 0x69, MODE),
           s(103, 83, 6, 70, 5, 0x6a, MODE),
           s(63, 83, 7, 70, 5, 0x67, MODE),
           s(101, 28, 8, 70, 5, 0x6b, NUMBER),
           s(46, 28, 9, 200, 18, 0x6b, LABEL),
           s(223, 28, 10, 70, 5, 0x6d, NUMBER),
           s(134, 28, 11, 200, 18, 0x6d, LABEL),
           s(101, 56, 12, 70, 5, 0x2d, NUMBER),
           s(46, 56, 13, 200, 18, 0x2d, LABEL),
           s(214, 108, 14, 43, 3, 0x74, NUMBER),
           s(147, 108, 15, 150, 11, 0x74, LABEL),
           s(174, 56, 16, 70, 5, 0x78, NUMBER),
           s(134, 56, 17, 200, 18, 0x78, LABEL)},
          display_areas()};
}

// Seven elements: the background and six 70 by 30 strings on row y 50, three in the column at x
// 288 and three at x 50.
GaugeRow adi_row() {
  auto s = [](int x, int depth, std::uint32_t token) {
    return ElementRow{STRING, NO_BITMAP, x, 50, depth, 0x7, {token, 0x1, 0x87}, 5, KEY_15, 70, 30, 0x32fa32, 0x010101};
  };
  return {"Autopilot ADIdisplay",
          100,
          {{STATIC_IMAGE, 0x2910, 0, 0, 0, 0x1, {0, 0, 0}, 0, NO_LIST},
           s(288, 1, 0x72),
           s(288, 2, 0x6c),
           s(288, 3, 0x6c),
           s(50, 4, 0x70),
           s(50, 5, 0x69),
           s(50, 6, 0x6a)},
          display_areas()};
}

// The parent row carries the gauge's help id, which is the help id the inventory table shows for
// the four knob and wheel gauges. The two children hold 1 and 2, and each selector contributes
// five rows.
std::vector<AreaRow> selector_areas(std::uint32_t help, AreaRow first, AreaRow second) {
  return {{AREA_PARENT, 0, 0, 0, 0, -1, help, 0, false},
          first,
          second,
          {AREA_END_PARENT, 0, 0, 0, 0, 0, 0, 0, false},
          {AREA_END_LIST, 0, 0, 0, 0, 0, 0, 0, false}};
}

// The order must match the module's gauge list, because ModuleListsTheSevenGaugesInOrder compares
// names index by index. The wheel splits 50 by 128 into top and bottom halves of 64. The alt knob
// splits 60 by 60 into halves of 30. The hdg and crs knobs list their right half, at x 30, first,
// giving it 1 and the left half 2.
std::vector<GaugeRow> gauges() {
  return {
      controls_row(),
      display_row(),
      adi_row(),
      {"vs_wheel",
       40,
       {{STATIC_IMAGE, 0x2400, 0, 0, 0, 0x1, {0, 0, 0}, 0, NO_LIST},
        {ICON, 0x2410, 0, 0, 1, 0x3, {0x67, 0, 0}, 2, KEY_14}},
       selector_areas(0xad94, {AREA_CHILD, 0, 0, 50, 64, 1, 0, REPEAT, true},
                      {AREA_CHILD, 0, 64, 50, 64, 2, 0, REPEAT, true})},
      {"alt_knob",
       40,
       {{STATIC_IMAGE, 0x2500, 0, 0, 0, 0x1, {0, 0, 0}, 0, NO_LIST}},
       selector_areas(0xad8d, {AREA_CHILD, 0, 0, 60, 30, 1, 0, REPEAT, true},
                      {AREA_CHILD, 0, 30, 60, 30, 2, 0, REPEAT, true})},
      {"hdg_knob",
       40,
       {{STATIC_IMAGE, 0x2600, 0, 0, 0, 0x1, {0, 0, 0}, 0, NO_LIST},
        {ICON, 0x2610, 0, 0, 1, 0x3, {0x67, 0, 0}, 6, EMPTY_LIST}},
       selector_areas(0xad8d, {AREA_CHILD, 30, 0, 30, 60, 1, 0, REPEAT, true},
                      {AREA_CHILD, 0, 0, 30, 60, 2, 0, REPEAT, true})},
      {"crs_knob",
       40,
       {{STATIC_IMAGE, 0x2700, 0, 0, 0, 0x1, {0, 0, 0}, 0, NO_LIST},
        {ICON, 0x2710, 0, 0, 1, 0x3, {0x67, 0, 0}, 6, EMPTY_LIST}},
       selector_areas(0xad86, {AREA_CHILD, 30, 0, 30, 60, 1, 0, REPEAT, true},
                      {AREA_CHILD, 0, 0, 30, 60, 2, 0, REPEAT, true})},
  };
}

// panel, module and place() are inherited from paneltest::ModuleTest, with the module loaded from
// AUTOPILOT_PANEL_PATH.
class Declarations : public paneltest::ModuleTest {
 protected:
  Declarations() : ModuleTest(AUTOPILOT_PANEL_PATH) {}
};

TEST_F(Declarations, ModuleListsTheSevenGaugesInOrder) {
  const auto& info = panel.module(module);
  // The linkage version is checked as hex 0x800, while each gauge header's version is checked as
  // decimal 800.
  EXPECT_EQ(info.linkage->module_id, 0x13u);
  EXPECT_EQ(info.linkage->version, 0x800u);
  const auto expected = gauges();
  // ASSERT stops the test before the loop could index past a shorter gauge list.
  ASSERT_EQ(info.gauges.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_STREQ(info.gauges[i]->name, expected[i].name);
}

// Each gauge is placed and checked under SCOPED_TRACE, so a failure names the gauge. The header
// must have no callbacks, and the elements are compared one by one against the row.
TEST_F(Declarations, HeadersElementsAndMouseAreasAreAsDeclared) {
  for (const GaugeRow& row : gauges()) {
    SCOPED_TRACE(row.name);
    auto id = place(row.name);
    GaugeHeader* h = panel.header(id);
    EXPECT_EQ(h->version, 800u);
    EXPECT_EQ(h->size_mm, row.size_mm);
    EXPECT_TRUE(h->query == nullptr && h->install == nullptr && h->initialize == nullptr && h->update == nullptr &&
                h->generate == nullptr && h->draw == nullptr && h->kill == nullptr);
    EXPECT_EQ(h->reserved, nullptr);
    EXPECT_EQ(h->gauge_callback, nullptr);
    ASSERT_NE(h->elements, nullptr);
    // Only the background is a root; every other element is reached through panel.elements(),
    // which reports each element's depth in update order.
    EXPECT_EQ(h->elements[1], nullptr) << "one root";

    const auto& views = panel.elements(id);
    // Checking the counts first keeps the loop from reading past the end of either list.
    ASSERT_EQ(views.size(), row.elements.size());
    for (std::size_t i = 0; i < views.size(); ++i) {
      const std::string where = "element " + std::to_string(i);
      EXPECT_EQ(views[i].depth, row.elements[i].depth) << where;
      paneltest::expect_element(views[i].element, row.elements[i], h, where);
    }

    // Compares the whole flattened area list, including the marker rows, against the row built
    // above.
    paneltest::expect_areas(h->mouse_areas, row.areas);
  }
}

}  // namespace
}  // namespace declarations
