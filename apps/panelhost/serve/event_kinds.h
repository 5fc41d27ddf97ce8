// The inspector's table of key event kinds: every key event id the panel has
// sent since the session began, with how often, its last value, when it was
// last sent and when its value last changed. Bounded: at most
// MAX_EVENT_KINDS ids are kept; events of ids beyond that are only counted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "runtime/panel.h"

namespace panelhost::serve {

struct EventKind {
  std::uint64_t count = 0;
  std::int32_t last = 0;
  std::uint64_t last_update = 0;
  std::uint64_t changed_update = 0;  // first sent or last value changed
  std::uint64_t changed_order = 0;   // the same, as a running number
};

class EventKinds {
 public:
  static constexpr std::size_t MAX_EVENT_KINDS = 1u << 16;

  void note(const KeyEvent& event);
  // At most `most` kinds, the one whose value changed last first.
  std::vector<std::pair<std::uint32_t, const EventKind*>> newest_first(std::size_t most) const;
  std::size_t size() const { return kinds_.size(); }
  std::uint64_t dropped() const { return dropped_; }

 private:
  std::map<std::uint32_t, EventKind> kinds_;
  std::uint64_t changes_ = 0;
  std::uint64_t dropped_ = 0;  // events of ids past MAX_EVENT_KINDS
};

}  // namespace panelhost::serve
