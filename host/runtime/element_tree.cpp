// A gauge's element tree in update order: depth first from each root, an
// element before the elements of its next_elements list, in list order. A
// tree that reaches one element twice, or grows past MAX_ELEMENTS, is
// malformed: a HostError naming the gauge.
#include <set>
#include <string>
#include <vector>

#include "runtime/panel.h"

namespace panelhost {

namespace {

// A tree larger than this is taken as malformed.
constexpr std::size_t MAX_ELEMENTS = 4096;

}  // namespace

std::vector<std::pair<Element*, int>> element_tree(GaugeHeader* gauge) {
  std::vector<std::pair<Element*, int>> order;
  if (gauge == nullptr || gauge->elements == nullptr) return order;
  std::set<Element*> seen;
  // Depth-first: an element, then the elements of its next_elements list in
  // list order.
  std::vector<std::pair<Element*, int>> pending;
  std::vector<Element*> roots;
  for (Element** root = gauge->elements; *root != nullptr; ++root) roots.push_back(*root);
  for (auto it = roots.rbegin(); it != roots.rend(); ++it) pending.emplace_back(*it, 0);
  while (!pending.empty()) {
    auto [element, depth] = pending.back();
    pending.pop_back();
    if (!seen.insert(element).second) {
      throw HostError(std::string("the element tree of gauge '") + (gauge->name ? gauge->name : "?") +
                      "' reaches one element twice");
    }
    if (order.size() >= MAX_ELEMENTS) {
      throw HostError(std::string("the element tree of gauge '") + (gauge->name ? gauge->name : "?") +
                      "' is too large");
    }
    order.emplace_back(element, depth);
    if (element->next_elements != nullptr) {
      std::vector<Element*> next;
      for (Element** child = element->next_elements; *child != nullptr; ++child) next.push_back(*child);
      for (auto it = next.rbegin(); it != next.rend(); ++it) pending.emplace_back(*it, depth + 1);
    }
  }
  return order;
}

}  // namespace panelhost
