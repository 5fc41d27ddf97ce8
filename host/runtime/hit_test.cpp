// Mouse areas: finding the one under a point, and counting a list.
#include "runtime/hit_test.h"

#include <vector>

#include "runtime/panel.h"

namespace panelhost {

namespace {

// The box is half-open: for x = 10 and width 5, columns 10..14 hit and 15 does not. The long long
// sums keep x + width from overflowing int.
bool box_contains(const PixBox& box, int x, int y) {
  return x >= box.x && y >= box.y && static_cast<long long>(x) < static_cast<long long>(box.x) + box.width &&
         static_cast<long long>(y) < static_cast<long long>(box.y) + box.height;
}

bool box_is_zero(const PixBox& box) { return box.x == 0 && box.y == 0 && box.width == 0 && box.height == 0; }

}  // namespace

// Walks the flat list once, with a stack of open parents. The first child whose box holds the
// point wins, provided every enclosing parent holds it too, so list order decides overlaps. Child
// and parent boxes are offsets from the nearest enclosing parent that has a box of its own.
std::optional<AreaHit> hit_test(MouseArea* areas, const std::string& gauge_name, int x, int y) {
  if (areas == nullptr) return std::nullopt;
  struct Frame {
    PixBox box;
    bool whole;     // whole gauge
    bool contains;  // this parent and all above it contain the point
  };
  std::vector<Frame> stack;
  for (std::size_t i = 0; i < MAX_MOUSE_AREAS; ++i) {
    MouseArea& area = areas[i];
    switch (area.kind) {
      case AREA_END_LIST:
        return std::nullopt;
      case AREA_PARENT: {
        Frame frame{};
        const Frame* outer = stack.empty() ? nullptr : &stack.back();
        bool outer_contains = outer == nullptr || outer->contains;
        // An all-zero parent box stands for its enclosing frame (the whole gauge at top level) and
        // adds no test of its own.
        if (box_is_zero(area.box)) {
          frame.whole = outer == nullptr || outer->whole;
          frame.box = outer != nullptr ? outer->box : PixBox{};
          frame.contains = outer_contains;
        } else {
          PixBox origin = (outer != nullptr && !outer->whole) ? outer->box : PixBox{};
          frame.whole = false;
          frame.box = {origin.x + area.box.x, origin.y + area.box.y, area.box.width, area.box.height};
          frame.contains = outer_contains && box_contains(frame.box, x, y);
        }
        stack.push_back(frame);
        break;
      }
      case AREA_CHILD: {
        const Frame* outer = stack.empty() ? nullptr : &stack.back();
        PixBox origin = (outer != nullptr && !outer->whole) ? outer->box : PixBox{};
        PixBox box{origin.x + area.box.x, origin.y + area.box.y, area.box.width, area.box.height};
        bool outer_contains = outer == nullptr || outer->contains;
        if (outer_contains && box_contains(box, x, y)) {
          return AreaHit{&area, box};
        }
        break;
      }
      case AREA_END_PARENT:
        // An end-parent with no open parent is ignored rather than refused.
        if (!stack.empty()) stack.pop_back();
        break;
      default:
        throw HostError("gauge '" + gauge_name + "' has a mouse area of unknown kind " +
                        std::to_string(static_cast<unsigned>(area.kind)));
    }
  }
  // Reached when MAX_MOUSE_AREAS entries pass without AREA_END_LIST.
  throw HostError("the mouse-area list of gauge '" + gauge_name + "' has no end entry");
}

// The count includes the end entry: three areas followed by the end entry give 4.
std::size_t mouse_area_count(const MouseArea* areas) {
  if (areas == nullptr) return 0;
  for (std::size_t i = 0; i < MAX_MOUSE_AREAS; ++i) {
    if (areas[i].kind == AREA_END_LIST) return i + 1;
  }
  throw HostError("a mouse-area list has no end entry");
}

}  // namespace panelhost
