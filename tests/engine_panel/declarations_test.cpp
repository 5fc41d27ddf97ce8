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

#include "panel_test_support.h"

namespace {

// The failure list of an element: none (null), empty (terminator only), or
// one record with key 0x14 and the given action.
struct Failures {
  bool present;
  bool empty;
  std::uint32_t action;
};
constexpr Failures NO_LIST{false, false, 0}, EMPTY{true, true, 0};
constexpr Failures key_14(std::uint32_t action) { return {true, false, action}; }

enum Calibration { NO_CALIBRATION, TORQUE_SCALE, PROP_SCALE };

struct ElementRow {
  ElementKind kind;
  std::uint32_t bitmap;
  int x, y;
  int depth;
  std::uint32_t flags;
  Failures failures;
  std::uint32_t tokens[3] = {0, 0, 0};
  std::uint32_t count = 0;  // pictures of an icon, maximum characters of a string
  double icon_scale = 0.0;
  int box_width = 0, box_height = 0;             // strings
  std::uint32_t foreground = 0, background = 0;  // strings
  Calibration calibration = NO_CALIBRATION;      // needles
  double y_top = 0.0, y_bottom = 0.0;            // moving images
};

struct AreaRow {
  MouseAreaKind kind;
  int x, y, width, height;
  std::int32_t cursor;
  std::uint32_t help_id;
  std::uint32_t trigger;
  bool handler;
};

struct GaugeRow {
  const char* name;
  bool gauge_callback;
  std::vector<ElementRow> elements;
  std::vector<AreaRow> areas;
};

constexpr std::uint32_t CLICK = TRIGGER_CLICK, REPEAT = TRIGGER_CLICK | TRIGGER_REPEAT, DRAG = TRIGGER_DRAG;
constexpr std::uint32_t READOUT_FOREGROUND = 0x0D71F5, DIAL_BACKGROUND = 0x0A0A0A;
constexpr AreaRow END_PARENT{AREA_END_PARENT, 0, 0, 0, 0, 0, 0, 0, false};
constexpr AreaRow END_LIST{AREA_END_LIST, 0, 0, 0, 0, 0, 0, 0, false};

ElementRow image(std::uint32_t bitmap, int x, int y, int depth, std::uint32_t flags, Failures failures) {
  return {STATIC_IMAGE, bitmap, x, y, depth, flags, failures};
}
ElementRow icon(std::uint32_t bitmap, int x, int y, int depth, std::uint32_t flags, Failures failures,
                std::uint32_t token, std::uint32_t pictures, double scale = 0.0) {
  return {ICON, bitmap, x, y, depth, flags, failures, {token, 0, 0}, pictures, scale};
}
ElementRow string(int x, int y, int depth, std::uint32_t flags, Failures failures, std::uint32_t t1, std::uint32_t t2,
                  std::uint32_t t3, int width, int height, std::uint32_t background = DIAL_BACKGROUND) {
  return {STRING, NO_BITMAP,          x,         y, depth, flags, failures, {t1, t2, t3}, 3, 0.0, width,
          height, READOUT_FOREGROUND, background};
}
// Every dial needle turns about (210, 200).
ElementRow needle(std::uint32_t bitmap, int depth, std::uint32_t flags, Failures failures, std::uint32_t token,
                  Calibration calibration) {
  ElementRow row{NEEDLE, bitmap, 210, 200, depth, flags, failures, {token, 0, 0}};
  row.calibration = calibration;
  return row;
}
// Throttle levers: every element carries key 0x14 with action 0.
ElementRow lever(std::uint32_t bitmap, int x, int y, int depth, std::uint32_t flags, double top, double bottom) {
  ElementRow row{MOVING_IMAGE, bitmap, x, y, depth, flags, key_14(0)};
  row.y_top = top;
  row.y_bottom = bottom;
  return row;
}
AreaRow parent(int x, int y, int w, int h, std::uint32_t help) { return {AREA_PARENT, x, y, w, h, -1, help, 0, false}; }
AreaRow child(int x, int y, int w, int h, std::int32_t cursor, std::uint32_t trigger) {
  return {AREA_CHILD, x, y, w, h, cursor, 0, trigger, true};
}

constexpr std::uint32_t SHOWN = 0x3, HIDDEN = 0x40000003;
constexpr std::uint32_t LIT_HIDDEN = 0x40000007, UNLIT_HIDDEN = 0x40000003;

GaugeRow power_management() {
  return {"power.management",
          false,
          {image(0x1000, 0, 0, 0, 0x1, NO_LIST), string(37, 157, 1, 0x6, key_14(3), 0x275, 0x1, 0x288, 80, 30),
           string(83, 157, 1, 0x6, key_14(3), 0x288, 0x155, 0x49, 0, 0), icon(0x2100, 14, 207, 1, 0x7, key_14(3), 0, 2),
           icon(0x2100, 91, 207, 1, 0x7, key_14(3), 0, 2), icon(0x2000, 19, 30, 1, 0x3, key_14(0), 0, 4)},
          {parent(0, 0, 0, 0, 0xAD91), child(14, 207, 50, 50, 5, CLICK), child(91, 207, 50, 50, 5, CLICK),
           child(75, 36, 50, 80, 4, CLICK), child(25, 36, 50, 80, 3, CLICK), END_PARENT, END_LIST}};
}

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

std::vector<GaugeRow> gauges() {
  return {power_management(),
          starters(),
          torque("torque1", 0x2900, 0x275, 0x2F1, 0xA),
          torque("torque2", 0x3000, 0x288, 0x5, 0xA),
          proprpm("proprpm1", 0x2BC, 0x22F, 0x3120),
          proprpm("proprpm2", 0x2C4, 0x239, 0x3220),
          throttle_levers()};
}

void expect_failures(const Element* e, Failures expected, const std::string& where) {
  if (!expected.present) {
    EXPECT_EQ(e->failures, nullptr) << where;
    return;
  }
  ASSERT_NE(e->failures, nullptr) << where;
  if (expected.empty) {
    EXPECT_EQ(e->failures[0].key, 0u) << where;
    return;
  }
  EXPECT_EQ(e->failures[0].key, 0x14u) << where;
  EXPECT_EQ(e->failures[0].action, expected.action) << where;
  EXPECT_EQ(e->failures[0].reserved, 0u) << where;
  EXPECT_EQ(e->failures[1].key, 0u) << where;
}

// Two points: the gauge pixel the needle points at for each value.
void expect_calibration(const NeedleElement* n, Calibration calibration, const std::string& where) {
  struct Point {
    int x, y;
    double value;
  };
  const Point torque[] = {{104, 244, 0.0}, {331, 151, 1.0}};
  const Point prop[] = {{104, 244, 0.0}, {329, 152, 1200.0}};
  const Point* want = calibration == TORQUE_SCALE ? torque : prop;
  ASSERT_NE(n->calibration, nullptr) << where;
  ASSERT_EQ(n->calibration_count, 2u) << where;
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(n->calibration[i].point.x, want[i].x) << where << " point " << i;
    EXPECT_EQ(n->calibration[i].point.y, want[i].y) << where << " point " << i;
    EXPECT_EQ(n->calibration[i].value, want[i].value) << where << " point " << i;
    EXPECT_EQ(n->calibration[i].degrees, 0.0) << where << " point " << i;
  }
}

void expect_element(const Element* e, const ElementRow& want, const GaugeHeader* h, const std::string& where) {
  EXPECT_EQ(e->kind, want.kind) << where;
  EXPECT_EQ(e->bitmap_id, want.bitmap) << where;
  EXPECT_EQ(e->position.x, want.x) << where;
  EXPECT_EQ(e->position.y, want.y) << where;
  EXPECT_EQ(e->offset.x, 0) << where;
  EXPECT_EQ(e->offset.y, want.kind == NEEDLE ? 22 : 0) << where;
  EXPECT_EQ(e->gauge, h) << where;
  EXPECT_EQ(e->image_flags, want.flags) << where;
  EXPECT_EQ(e->image_flags_2, 0u) << where;
  EXPECT_EQ(e->reserved, 0u) << where;
  expect_failures(e, want.failures, where);
  switch (e->kind) {
    case ICON: {
      const auto* icon = reinterpret_cast<const IconElement*>(e);
      EXPECT_EQ(icon->source_var.token, want.tokens[0]) << where;
      EXPECT_EQ(icon->icon_mode, 3u) << where;
      EXPECT_EQ(icon->icon_scale, want.icon_scale) << where;
      EXPECT_EQ(icon->icon_offset, 0) << where;
      EXPECT_EQ(icon->image_count, want.count) << where;
      EXPECT_NE(icon->update_callback, nullptr) << where;
      break;
    }
    case STRING: {
      const auto* s = reinterpret_cast<const StringElement*>(e);
      for (int t = 0; t < 3; ++t) EXPECT_EQ(s->source_vars[t].token, want.tokens[t]) << where << " slot " << t;
      EXPECT_EQ(s->box.x, want.box_width) << where;
      EXPECT_EQ(s->box.y, want.box_height) << where;
      EXPECT_EQ(s->foreground, want.foreground) << where;
      EXPECT_EQ(s->background, want.background) << where;
      EXPECT_EQ(s->highlight, 0x5C5C5Cu) << where;
      EXPECT_STREQ(s->font_name, "Quartz") << where;
      EXPECT_EQ(s->font_weight, 400) << where;
      EXPECT_EQ(s->char_set, 1u) << where;
      EXPECT_EQ(s->draw_text_flags, 0x25u) << where;
      EXPECT_EQ(s->max_chars, want.count) << where;
      EXPECT_NE(s->update_callback, nullptr) << where;
      break;
    }
    case NEEDLE: {
      const auto* n = reinterpret_cast<const NeedleElement*>(e);
      EXPECT_EQ(n->source_var.token, want.tokens[0]) << where;
      EXPECT_EQ(n->max_degrees_per_update, 6) << where;
      EXPECT_NE(n->update_callback, nullptr) << where;
      expect_calibration(n, want.calibration, where);
      break;
    }
    case MOVING_IMAGE: {
      const auto* m = reinterpret_cast<const MovingImageElement*>(e);
      EXPECT_EQ(m->x_source_var.token, 0u) << where;
      EXPECT_EQ(m->y_source_var.token, 0u) << where;
      EXPECT_EQ(m->x_min, 0.0) << where;
      EXPECT_EQ(m->x_max, 0.0) << where;
      EXPECT_EQ(m->y_min, want.y_top) << where;
      EXPECT_EQ(m->y_max, want.y_bottom) << where;
      EXPECT_NE(m->x_callback, nullptr) << where;
      EXPECT_NE(m->y_callback, nullptr) << where;
      break;
    }
    case STATIC_IMAGE:
      break;
  }
}

class Declarations : public paneltest::ModuleTest {
 protected:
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
    EXPECT_EQ(h->elements[1], nullptr) << "one root";

    const auto& views = panel.elements(id);
    ASSERT_EQ(views.size(), row.elements.size());
    for (std::size_t i = 0; i < views.size(); ++i) {
      const std::string where = "element " + std::to_string(i);
      EXPECT_EQ(views[i].depth, row.elements[i].depth) << where;
      expect_element(views[i].element, row.elements[i], h, where);
    }

    ASSERT_NE(h->mouse_areas, nullptr);
    for (std::size_t i = 0; i < row.areas.size(); ++i) {
      const AreaRow& want = row.areas[i];
      const MouseArea& a = h->mouse_areas[i];
      const std::string where = "area " + std::to_string(i);
      EXPECT_EQ(a.kind, want.kind) << where;
      EXPECT_EQ(a.box.x, want.x) << where;
      EXPECT_EQ(a.box.y, want.y) << where;
      EXPECT_EQ(a.box.width, want.width) << where;
      EXPECT_EQ(a.box.height, want.height) << where;
      EXPECT_EQ(a.cursor, want.cursor) << where;
      EXPECT_EQ(a.help_id, want.help_id) << where;
      EXPECT_EQ(a.trigger_flags, want.trigger) << where;
      EXPECT_EQ(a.event_id, 0u) << where;
      EXPECT_EQ(a.handler != nullptr, want.handler) << where;
      EXPECT_EQ(a.extra, 0u) << where;
      if (a.kind == AREA_END_LIST) break;
    }
  }
}

// Each dial keeps its own calibration table, so that one dial's host working
// (the degree fields) never lands in another's.
TEST_F(Declarations, EachDialHasItsOwnCalibrationTable) {
  const auto first_needle = [&](const char* gauge, std::size_t index) {
    return reinterpret_cast<const NeedleElement*>(panel.elements(place(gauge))[index].element)->calibration;
  };
  EXPECT_NE(first_needle("torque1", 8), first_needle("torque2", 8));
  EXPECT_NE(first_needle("proprpm1", 4), first_needle("proprpm2", 4));
}

}  // namespace
