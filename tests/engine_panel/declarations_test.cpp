// Every engine gauge's declaration as the panel system reads it: header,
// elements in update order with their bitmaps, positions, tokens, flags,
// failure lists, icon parameters, needle calibrations, lever ranges and text
// settings, and the mouse areas with their boxes, cursors, help ids and
// triggers. Each row is held against the gauge's element and mouse-area
// tables, so a failure list on the wrong element or a light one pixel off
// fails here.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "declaration_rows.h"
#include "panel_test_support.h"

// Named, then anonymous: the module's test files are compiled together.
namespace declarations {
namespace {

using paneltest::AreaRow;
using paneltest::CalibrationPoint;
using paneltest::ElementRow;
using paneltest::EMPTY_LIST;
using paneltest::END_LIST;
using paneltest::END_PARENT;
using paneltest::Failures;
using paneltest::NO_LIST;

// Every engine failure list with a record has key 0x14.
constexpr Failures key_14(std::uint32_t action) { return paneltest::failure(0x14, action); }
// The torque and proprpm rows use this where power.management and starters give their background
// NO_LIST, so the rows tell the two kinds apart.
constexpr Failures EMPTY = EMPTY_LIST;

// The needles' two calibration points: the gauge pixel each value points at.
constexpr CalibrationPoint TORQUE_SCALE[] = {{104, 244, 0.0}, {331, 151, 1.0}};
// The same zero point as TORQUE_SCALE; 1200 lands at (329, 152), two pixels left of and one below
// torque's full scale at (331, 151).
constexpr CalibrationPoint PROP_SCALE[] = {{104, 244, 0.0}, {329, 152, 1200.0}};

// gauge_callback records only whether the header carries a gauge callback; the test checks
// presence, not the function.
struct GaugeRow {
  const char* name;
  bool gauge_callback;
  std::vector<ElementRow> elements;
  std::vector<AreaRow> areas;
};

// REPEAT is the click trigger with the repeat bit added; DRAG is used alone.
constexpr std::uint32_t CLICK = TRIGGER_CLICK, REPEAT = TRIGGER_CLICK | TRIGGER_REPEAT, DRAG = TRIGGER_DRAG;
constexpr std::uint32_t READOUT_FOREGROUND = 0x0D71F5, DIAL_BACKGROUND = 0x0A0A0A;

// Static images carry no tokens and a zero count.
ElementRow image(std::uint32_t bitmap, int x, int y, int depth, std::uint32_t flags, Failures failures) {
  return {STATIC_IMAGE, bitmap, x, y, depth, flags, {0, 0, 0}, 0, failures};
}
// The token goes in the first token slot. scale defaults to 0.0, and only the starters' smaller
// icons give 0.5.
ElementRow icon(std::uint32_t bitmap, int x, int y, int depth, std::uint32_t flags, Failures failures,
                std::uint32_t token, std::uint32_t pictures, double scale = 0.0) {
  ElementRow row{ICON, bitmap, x, y, depth, flags, {token, 0, 0}, pictures, failures};
  row.icon_scale = scale;
  return row;
}
// Every readout shares the foreground colour. The background defaults to the dial colour, and only
// the throttle gauge's readout passes 0x000000.
ElementRow string(int x, int y, int depth, std::uint32_t flags, Failures failures, std::uint32_t t1, std::uint32_t t2,
                  std::uint32_t t3, int width, int height, std::uint32_t background = DIAL_BACKGROUND) {
  return {STRING, NO_BITMAP,          x,         y, depth, flags, {t1, t2, t3}, 3, failures, width,
          height, READOUT_FOREGROUND, background};
}
// Every dial needle turns about (210, 200), its bitmap's pixel (0, 22) on the pivot.
ElementRow needle(std::uint32_t bitmap, int depth, std::uint32_t flags, Failures failures, std::uint32_t token,
                  const CalibrationPoint* calibration) {
  // The pivot and the bitmap offset are fixed, so torque and proprpm needles differ only in
  // bitmap, depth, flags, failures, token and calibration table.
  ElementRow row{NEEDLE, bitmap, 210, 200, depth, flags, {token, 0, 0}, 0, failures};
  row.offset_y = 22;
  row.calibration = calibration;
  return row;
}
// Throttle levers: every element carries key 0x14 with action 0.
ElementRow lever(std::uint32_t bitmap, int x, int y, int depth, std::uint32_t flags, double top, double bottom) {
  // Levers carry no tokens; y_top and y_bottom are the value range the row expects for the lever's
  // travel.
  ElementRow row{MOVING_IMAGE, bitmap, x, y, depth, flags, {0, 0, 0}, 0, key_14(0)};
  row.y_top = top;
  row.y_bottom = bottom;
  return row;
}
// Parents take cursor -1 and trigger 0; children take help id 0 and the opposite final flag.
AreaRow parent(int x, int y, int w, int h, std::uint32_t help) { return {AREA_PARENT, x, y, w, h, -1, help, 0, false}; }
AreaRow child(int x, int y, int w, int h, std::int32_t cursor, std::uint32_t trigger) {
  return {AREA_CHILD, x, y, w, h, cursor, 0, trigger, true};
}

// SHOWN and HIDDEN differ only in bit 0x40000000. LIT_HIDDEN and UNLIT_HIDDEN differ only in bit
// 0x4, and UNLIT_HIDDEN has the same value as HIDDEN.
constexpr std::uint32_t SHOWN = 0x3, HIDDEN = 0x40000003;
constexpr std::uint32_t LIT_HIDDEN = 0x40000007, UNLIT_HIDDEN = 0x40000003;

// No gauge callback. One parent holds four clickable children, and the second readout declares
// width and height 0.
GaugeRow power_management() {
  return {"power.management",
          false,
          {image(0x1000, 0, 0, 0, 0x1, NO_LIST), string(37, 157, 1, 0x6, key_14(3), 0x275, 0x1, 0x288, 80, 30),
           string(83, 157, 1, 0x6, key_14(3), 0x288, 0x155, 0x49, 0, 0), icon(0x2100, 14, 207, 1, 0x7, key_14(3), 0, 2),
           icon(0x2100, 91, 207, 1, 0x7, key_14(3), 0, 2), icon(0x2000, 19, 30, 1, 0x3, key_14(0), 0, 4)},
          {parent(0, 0, 0, 0, 0xAD91), child(14, 207, 50, 50, 5, CLICK), child(91, 207, 50, 50, 5, CLICK),
           child(75, 36, 50, 80, 4, CLICK), child(25, 36, 50, 80, 3, CLICK), END_PARENT, END_LIST}};
}

// A zero-box outer parent wraps four parents, each closed by its own END_PARENT. The extra
// END_PARENT before END_LIST closes the outer one, so a missing or misplaced closer fails
// expect_areas.
GaugeRow starters() {
  return {
      "starters",
      false,
      {image(0x2500, 0, 0, 0, 0x1, NO_LIST), icon(0x2600, 106, 51, 1, 0x3, key_14(0), 0, 6),
       icon(0x2700, 11, 71, 1, 0x7, key_14(0), 0x233, 3), icon(0x2700, 241, 71, 1, 0x7, key_14(0), 0x23D, 3),
       icon(0x2810, 142, 144, 1, 0x3, key_14(0), 0x283, 3, 0.5), icon(0x2820, 30, 154, 1, 0x7, key_14(3), 0, 2, 0.5),
       icon(0x2840, 225, 172, 1, 0x7, key_14(3), 0, 2, 0.5), icon(0x2830, 225, 154, 1, 0x7, key_14(3), 0, 2, 0.5)},
      {parent(0, 0, 0, 0, 0), parent(8, 71, 50, 50, 0xAB63), child(0, 0, 50, 50, 5, CLICK), END_PARENT,
       parent(238, 71, 50, 50, 0xAB64), child(0, 0, 50, 50, 5, CLICK), END_PARENT, parent(106, 51, 100, 100, 0xAB65),
       child(0, 0, 50, 100, 3, CLICK), child(50, 0, 50, 100, 4, CLICK), END_PARENT, parent(142, 144, 40, 40, 0xAB58),
       child(0, 0, 40, 40, 5, CLICK), END_PARENT, END_PARENT, END_LIST}};
}

// torque1 and torque2 differ in their bitmap block, their torque token and
// the readout's other two tokens.
GaugeRow torque(const char* name, std::uint32_t base, std::uint32_t torque_token, std::uint32_t t2, std::uint32_t t3) {
  // The bitmaps are offsets from `base`: for torque1, 0x2900 background, 0x2910 twice with
  // different flags, and needles 0x2920 (torque token), 0x2930 and 0x2940 (token 0). Each needle
  // appears as a lit and an unlit pair at consecutive depths.
  return {name,
          true,
          {image(base, 9, 0, 0, 0x1, EMPTY), image(base + 0x10, 9, 0, 1, 0x40000005, EMPTY),
           image(base + 0x10, 9, 0, 2, 0x40000001, EMPTY),
           string(140, 278, 3, 0x6, key_14(3), torque_token, t2, t3, 143, 53),
           needle(base + 0x30, 4, LIT_HIDDEN, key_14(2), 0, TORQUE_SCALE),
           needle(base + 0x30, 5, UNLIT_HIDDEN, key_14(2), 0, TORQUE_SCALE),
           needle(base + 0x40, 6, LIT_HIDDEN, EMPTY, 0, TORQUE_SCALE),
           needle(base + 0x40, 7, UNLIT_HIDDEN, EMPTY, 0, TORQUE_SCALE),
           needle(base + 0x20, 8, LIT_HIDDEN, key_14(2), torque_token, TORQUE_SCALE),
           needle(base + 0x20, 9, UNLIT_HIDDEN, key_14(2), torque_token, TORQUE_SCALE)},
          {parent(0, 0, 0, 0, 0xAB70), child(270, 330, 60, 60, 3, REPEAT), child(330, 330, 60, 60, 4, REPEAT),
           END_PARENT, END_LIST}};
}

// All bitmaps are fixed except the unlit needle's. proprpm1 reuses its lit needle 0x3120, while
// proprpm2 gives 0x3220. The single parent has no children.
GaugeRow proprpm(const char* name, std::uint32_t speed_token, std::uint32_t lever_token,
                 std::uint32_t unlit_needle_bitmap) {
  return {name,
          true,
          {image(0x3100, 9, 0, 0, 0x1, EMPTY), image(0x3110, 9, 0, 1, 0x40000005, EMPTY),
           image(0x3110, 9, 0, 2, 0x40000001, EMPTY),
           string(140, 278, 3, 0x6, key_14(3), speed_token, 0x3D, lever_token, 143, 53),
           needle(0x3120, 4, LIT_HIDDEN, EMPTY, speed_token, PROP_SCALE),
           needle(unlit_needle_bitmap, 5, UNLIT_HIDDEN, EMPTY, speed_token, PROP_SCALE)},
          {parent(0, 0, 0, 0, 0xAB58), END_PARENT, END_LIST}};
}

// Elements 1–16 are four levers of four elements, each block with one shown and three hidden.
// Elements 17–19 share a 0-based range, element 20 has its own range, then come an icon and the
// readout.
GaugeRow throttle_levers() {
  GaugeRow g{"throttle.levers", true, {}, {}};
  // clang-format off
  g.elements = {
      image(0x4450, 0, 0, 0, 0x1, key_14(0)),
      lever(0x4830, 265, 100,  1, SHOWN,  100.0,   -65.0),
      lever(0x4820, 265,  35,  2, HIDDEN, 100.0,   -65.0),
      lever(0x4810, 265,  35,  3, HIDDEN, 100.0,   -65.0),
      lever(0x4800, 265,  35,  4, HIDDEN, 100.0,   -65.0),
      lever(0x4780, 231, 100,  5, SHOWN,  100.0,   -65.0),
      lever(0x4770, 221,  35,  6, HIDDEN, 100.0,   -65.0),
      lever(0x4760, 221,  35,  7, HIDDEN, 100.0,   -65.0),
      lever(0x4750, 221,  35,  8, HIDDEN, 100.0,   -65.0),
      lever(0x4630, 151,  90,  9, SHOWN,  100.0,   -23.0),
      lever(0x4620, 136,  35, 10, HIDDEN, 100.0,   -23.0),
      lever(0x4610, 136,  35, 11, HIDDEN, 100.0,   -23.0),
      lever(0x4600, 136,  35, 12, HIDDEN, 100.0,   -23.0),
      lever(0x4530,  87,  90, 13, SHOWN,  100.0,   -23.0),
      lever(0x4520,  67,  35, 14, HIDDEN, 100.0,   -23.0),
      lever(0x4510,  67,  35, 15, HIDDEN, 100.0,   -23.0),
      lever(0x4500,  67,  35, 16, HIDDEN, 100.0,   -23.0),
      lever(0x4880, 333,  75, 17, SHOWN,    0.0, 25000.0),
      lever(0x4870, 310,  40, 18, HIDDEN,   0.0, 17000.0),
      lever(0x4860, 310,  40, 19, HIDDEN,   0.0, 17000.0),
      lever(0x4890, -12,  30, 20, SHOWN,    0.0, 70000.0),
      icon(0x4900, 105, 335, 21, SHOWN, key_14(0), 0x82, 2),
      string(0, 0, 1, 0x7, key_14(0), 0x230, 0x14F, 0xA, 0, 0, 0x000000),
  };
  // Each lever's parent holds one drag child; the other parents hold click children.
  g.areas = {
      parent(0, 0, 0, 0, 0),
      parent(67, 60, 60, 280, 0xAB6C),   child(0, 0, 60, 280, 5, DRAG),   END_PARENT,
      parent(136, 60, 50, 280, 0xAB6C),  child(0, 0, 50, 280, 5, DRAG),   END_PARENT,
      parent(221, 40, 40, 300, 0xAB6A),  child(0, 0, 40, 280, 5, DRAG),   END_PARENT,
      parent(265, 60, 40, 280, 0xAB6A),  child(0, 0, 40, 280, 5, DRAG),   END_PARENT,
      parent(305, 60, 60, 200, 0xAB7D),  child(0, 0, 60, 60, 3, CLICK),   child(0, 140, 60, 60, 4, CLICK), END_PARENT,
      parent(25, 100, 45, 100, 0xAB51),  child(0, 0, 20, 100, 5, CLICK),  END_PARENT,
      parent(100, 330, 160, 290, 0xAB6B), child(0, 0, 60, 60, 5, CLICK),  END_PARENT,
      END_PARENT,
      END_LIST,
  };
  // clang-format on
  return g;
}

// Order matters: ModuleListsTheSevenGaugesInOrder compares names index by index against this list.
std::vector<GaugeRow> gauges() {
  return {power_management(),
          starters(),
          torque("torque1", 0x2900, 0x275, 0x2F1, 0xA),
          torque("torque2", 0x3000, 0x288, 0x5, 0xA),
          proprpm("proprpm1", 0x2BC, 0x22F, 0x3120),
          proprpm("proprpm2", 0x2C4, 0x239, 0x3220),
          throttle_levers()};
}

class Declarations : public paneltest::ModuleTest {
 protected:
  // The fixture loads the native engine module; tests place gauges by name with place().
  Declarations() : ModuleTest(ENGINE_PANEL_PATH) {}
};

TEST_F(Declarations, ModuleListsTheSevenGaugesInOrder) {
  const auto& info = panel.module(module);
  const auto expected = gauges();
  ASSERT_EQ(info.gauges.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_STREQ(info.gauges[i]->name, expected[i].name);
}

TEST_F(Declarations, HeadersElementsAndMouseAreasAreAsDeclared) {
  for (const GaugeRow& row : gauges()) {
    SCOPED_TRACE(row.name);
    auto id = place(row.name);
    GaugeHeader* h = panel.header(id);
    EXPECT_EQ(h->version, 700u);
    EXPECT_EQ(h->size_mm, 100u);
    EXPECT_TRUE(h->query != nullptr && h->install != nullptr && h->initialize != nullptr && h->update != nullptr &&
                h->generate != nullptr && h->draw != nullptr && h->kill != nullptr);
    EXPECT_EQ(h->reserved, nullptr);
    EXPECT_EQ(h->gauge_callback != nullptr, row.gauge_callback);
    ASSERT_NE(h->elements, nullptr);
    // A null second entry means the element list has exactly one root element.
    EXPECT_EQ(h->elements[1], nullptr) << "one root";

    const auto& views = panel.elements(id);
    // Views come in update order, so index i must match row i and depth is taken from the view.
    ASSERT_EQ(views.size(), row.elements.size());
    for (std::size_t i = 0; i < views.size(); ++i) {
      const std::string where = "element " + std::to_string(i);
      EXPECT_EQ(views[i].depth, row.elements[i].depth) << where;
      paneltest::expect_element(views[i].element, row.elements[i], h, where);
    }

    // Walks the header's area list against the rows, including every END_PARENT and the closing
    // END_LIST.
    paneltest::expect_areas(h->mouse_areas, row.areas);
  }
}

// Each dial keeps one calibration table for all its needles and none shares
// it with another dial, so that one dial's host working (the degree fields)
// never lands in another's.
TEST_F(Declarations, EachDialHasOneCalibrationTableOfItsOwn) {
  // Each call places the gauge again, so the pointer comparisons below only hold if the tables are
  // the module's own and not per-placement copies.
  const auto table = [&](const char* gauge, std::size_t index) {
    return reinterpret_cast<const NeedleElement*>(panel.elements(place(gauge))[index].element)->calibration;
  };
  for (const char* torque : {"torque1", "torque2"}) {
    // Indices 4 to 9 are the six torque needles.
    for (std::size_t i = 5; i <= 9; ++i) EXPECT_EQ(table(torque, 4), table(torque, i)) << torque << " " << i;
  }
  EXPECT_EQ(table("proprpm1", 4), table("proprpm1", 5));
  EXPECT_EQ(table("proprpm2", 4), table("proprpm2", 5));
  // Index 8 is the needle that carries each dial's torque token.
  EXPECT_NE(table("torque1", 8), table("torque2", 8));
  EXPECT_NE(table("proprpm1", 4), table("proprpm2", 4));
}

// The four elements of a power or condition lever, and the three of the
// flaps lever, share one pair of value callbacks (each call for any of them
// is one step of the lever's glide); different levers do not.
TEST_F(Declarations, TheElementsOfALeverShareItsCallbacks) {
  const auto& all = panel.elements(place("throttle.levers"));
  const auto callbacks = [&](std::size_t position) {
    const auto* m = reinterpret_cast<const MovingImageElement*>(all[position].element);
    return std::pair{m->x_callback, m->y_callback};
  };
  // The first element of each four-element lever block is set against the three that follow it.
  for (std::size_t first : {1u, 5u, 9u, 13u}) {
    for (std::size_t k = 1; k < 4; ++k) EXPECT_EQ(callbacks(first), callbacks(first + k)) << first;
  }
  EXPECT_EQ(callbacks(17), callbacks(18));
  EXPECT_EQ(callbacks(17), callbacks(19));
  // Across levers, only the y callbacks are required to differ.
  EXPECT_NE(callbacks(1).second, callbacks(5).second);
  EXPECT_NE(callbacks(9).second, callbacks(13).second);
  EXPECT_NE(callbacks(17).second, callbacks(20).second);
}

}  // namespace
}  // namespace declarations
