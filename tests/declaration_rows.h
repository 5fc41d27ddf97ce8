// What the declarations tests of both modules hold a gauge's tables against:
// one row per element (in the host's update order) and per mouse area, and
// the checks of a declared element or area against its row. Each module's
// declarations test transcribes its gauges into these rows.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gauge.h"

namespace paneltest {

// An element's failure list: none (null), empty (the terminator only), or
// one record and the terminator.
struct Failures {
  bool present;
  std::uint32_t key;
  std::uint32_t action;
};
inline constexpr Failures NO_LIST{false, 0, 0}, EMPTY_LIST{true, 0, 0};
constexpr Failures failure(std::uint32_t key, std::uint32_t action) { return {true, key, action}; }

// A point of a needle's calibration table.
struct CalibrationPoint {
  int x, y;
  double value;
};

struct ElementRow {
  ElementKind kind;
  std::uint32_t bitmap;
  int x, y;
  int depth;  // in the element tree, the root 0
  std::uint32_t flags;
  std::uint32_t tokens[3];
  std::uint32_t count;  // pictures of an icon, maximum characters of a string
  Failures failures;
  int box_width = 0, box_height = 0;              // strings
  std::uint32_t foreground = 0, background = 0;   // strings
  double icon_scale = 0.0;                        // icons
  int offset_y = 0;                               // needles: the bitmap's pixel on the pivot is (0, offset_y)
  const CalibrationPoint* calibration = nullptr;  // needles: two points
  double y_top = 0.0, y_bottom = 0.0;             // moving images
};

struct AreaRow {
  MouseAreaKind kind;
  int x, y, width, height;
  std::int32_t cursor;
  std::uint32_t help_id;
  std::uint32_t trigger;
  bool handler;
};
inline constexpr AreaRow END_PARENT{AREA_END_PARENT, 0, 0, 0, 0, 0, 0, 0, false};
inline constexpr AreaRow END_LIST{AREA_END_LIST, 0, 0, 0, 0, 0, 0, 0, false};

inline void expect_failures(const Element* e, Failures expected, const std::string& where) {
  if (!expected.present) {
    EXPECT_EQ(e->failures, nullptr) << where;
    return;
  }
  ASSERT_NE(e->failures, nullptr) << where;
  EXPECT_EQ(e->failures[0].key, expected.key) << where;
  if (expected.key == 0) return;
  EXPECT_EQ(e->failures[0].action, expected.action) << where;
  EXPECT_EQ(e->failures[0].reserved, 0u) << where;
  EXPECT_EQ(e->failures[1].key, 0u) << where;
}

// The element against its row; every element belongs to the gauge h.
inline void expect_element(const Element* e, const ElementRow& want, const GaugeHeader* h, const std::string& where) {
  EXPECT_EQ(e->kind, want.kind) << where;
  EXPECT_EQ(e->bitmap_id, want.bitmap) << where;
  EXPECT_EQ(e->position.x, want.x) << where;
  EXPECT_EQ(e->position.y, want.y) << where;
  EXPECT_EQ(e->offset.x, 0) << where;
  EXPECT_EQ(e->offset.y, want.offset_y) << where;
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
      ASSERT_NE(want.calibration, nullptr) << where << ": the row gives no calibration";
      ASSERT_NE(n->calibration, nullptr) << where;
      ASSERT_EQ(n->calibration_count, 2u) << where;
      for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(n->calibration[i].point.x, want.calibration[i].x) << where << " point " << i;
        EXPECT_EQ(n->calibration[i].point.y, want.calibration[i].y) << where << " point " << i;
        EXPECT_EQ(n->calibration[i].value, want.calibration[i].value) << where << " point " << i;
        EXPECT_EQ(n->calibration[i].degrees, 0.0) << where << " point " << i;
      }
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

// The mouse-area list against its rows, up to and including AREA_END_LIST.
inline void expect_areas(const MouseArea* areas, const std::vector<AreaRow>& rows) {
  ASSERT_NE(areas, nullptr);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const AreaRow& want = rows[i];
    const MouseArea& a = areas[i];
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

}  // namespace paneltest
