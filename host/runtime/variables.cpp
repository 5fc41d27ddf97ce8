// Host variables and what gauges send back: the flat table of variable
// entries (small tokens by index, others by hash, entries that never move),
// the key events kept in a bounded window, and the element-list calls.
#include <string>

#include "runtime/panel_records.h"

namespace panelhost {

// Tokens below SMALL_TOKENS have a direct slot and all others have a hash-map entry. A small slot
// pointing at the table's first entry counts as not yet made, so a new entry is appended for it.
Panel::VarEntry* Panel::var_entry(std::uint32_t token) {
  VarEntry** small = token < SMALL_TOKENS ? &small_entries_[token] : nullptr;
  if (small != nullptr && *small != &var_entries_.front()) return *small;
  VarEntry** large = nullptr;
  if (small == nullptr) {
    // A null entry is inserted at once, so one hash lookup both finds an existing entry and
    // reserves the slot for a new one.
    auto [it, made] = large_entries_.try_emplace(token, nullptr);
    if (!made) return it->second;
    large = &it->second;
  }
  // A new entry starts not set, holding the current unset value; its address is what the slot
  // keeps.
  VarEntry* entry = &var_entries_.emplace_back(VarEntry{unset_value_, false});
  *(small != nullptr ? small : large) = entry;
  return entry;
}

void Panel::set_var(std::uint32_t token, double value) {
  VarEntry* entry = var_entry(token);
  entry->value = value;
  entry->set = true;
}

// Entries that were set keep their values; entries made later take the new value from
// unset_value_.
void Panel::set_unset_var_value(double value) {
  unset_value_ = value;
  for (VarEntry& entry : var_entries_) {
    if (!entry.set) entry.value = value;
  }
}

void Panel::track_lookups(bool on) {
  tracking_lookups_ = on;
  // Only turning tracking on clears the set, so the tokens noted before it was turned off can
  // still be read afterwards.
  if (on) looked_up_.clear();
}

double Panel::noted_var(std::uint32_t token) {
  if (tracking_lookups_) looked_up_.insert(token);
  return var(token);
}

double Panel::large_var(std::uint32_t token) const {
  auto it = large_entries_.find(token);
  // A large token that has no entry reads as the unset value without one being made.
  return it == large_entries_.end() ? unset_value_ : it->second->value;
}

void Panel::record_key_event(std::uint32_t id, std::int32_t value) {
  const KeyEvent event{id, value, updates_};
  key_events_.push_back(event);
  // Only the latest key_event_window_ events are kept: with a window of 3, a fourth event drops
  // the oldest one and counts it. The callback runs after this trim.
  while (key_events_.size() > key_event_window_) {
    key_events_.pop_front();
    ++key_events_dropped_;
  }
  if (on_key_event) on_key_event(event);
}

void Panel::set_key_event_window(std::size_t events) {
  // A window of zero would drop every event as soon as it was recorded.
  if (events < 1) throw HostError("the key-event window must hold at least one event");
  key_event_window_ = events;
  while (key_events_.size() > key_event_window_) {
    key_events_.pop_front();
    ++key_events_dropped_;
  }
}

std::int32_t Panel::record_element_list_call(ElementListService service, Element* root, std::uint32_t argument) {
  element_list_calls_.push_back({service, root, argument});
  return element_list_result_;
}

}  // namespace panelhost
