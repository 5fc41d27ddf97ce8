// The inspector's table of key event kinds (event_kinds.h): one row per id,
// updated as each event is sent, listed newest change first.
#include "event_kinds.h"

#include <algorithm>

namespace panelhost::serve {

void EventKinds::note(const KeyEvent& event) {
  auto at = kinds_.find(event.id);
  if (at == kinds_.end()) {
    if (kinds_.size() >= MAX_EVENT_KINDS) {
      ++dropped_;
      return;
    }
    at = kinds_.emplace(event.id, EventKind{}).first;
    at->second.last = event.value;
    at->second.changed_update = event.update;
    at->second.changed_order = ++changes_;
  }
  EventKind& kind = at->second;
  if (kind.count > 0 && kind.last != event.value) {
    kind.changed_update = event.update;
    kind.changed_order = ++changes_;
  }
  ++kind.count;
  kind.last = event.value;
  kind.last_update = event.update;
}

std::vector<std::pair<std::uint32_t, const EventKind*>> EventKinds::newest_first(std::size_t most) const {
  std::vector<std::pair<std::uint32_t, const EventKind*>> kinds;
  kinds.reserve(kinds_.size());
  for (const auto& [id, kind] : kinds_) kinds.emplace_back(id, &kind);
  std::sort(kinds.begin(), kinds.end(),
            [](const auto& a, const auto& b) { return a.second->changed_order > b.second->changed_order; });
  if (kinds.size() > most) kinds.resize(most);
  return kinds;
}

}  // namespace panelhost::serve
