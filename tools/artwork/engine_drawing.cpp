// What the engine module's pictures share (engine_drawing.h).
#include "engine_drawing.h"

namespace artwork::engine {

// Walks the mouse-area list up to its end marker (a null list gives none); each parent box is
// shifted by the innermost open parent, which already holds its own shifts, so nested offsets add
// up, and each child takes the innermost parent's total.
std::vector<PixBox> child_areas(const GaugeHeader& gauge) {
  std::vector<PixBox> out;
  std::vector<PixBox> parents;
  for (const MouseArea* area = gauge.mouse_areas; area != nullptr && area->kind != AREA_END_LIST; ++area) {
    if (area->kind == AREA_PARENT) {
      PixBox box = area->box;
      if (!parents.empty()) box.x += parents.back().x, box.y += parents.back().y;
      parents.push_back(box);
    } else if (area->kind == AREA_END_PARENT) {
      // An end marker with no open parent is skipped instead of popping an empty stack.
      if (!parents.empty()) parents.pop_back();
    } else if (area->kind == AREA_CHILD) {
      PixBox box = area->box;
      if (!parents.empty()) box.x += parents.back().x, box.y += parents.back().y;
      out.push_back(box);
    }
  }
  return out;
}

}  // namespace artwork::engine
