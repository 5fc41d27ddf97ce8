#include "key_event_log.h"

#include <cmath>
#include <cstdio>

#include "aircraft_model.h"
#include "event_names.h"
#include "runtime/values.h"
#include "scenario_words.h"

namespace flight {

namespace {

constexpr std::size_t VALUES_TEXT_CHARS = 80;

}  // namespace

KeyEventLog::KeyEventLog(const std::filesystem::path& csv) : csv_(csv) {
  csv_.stream() << "time_s,update,lane,id,value,name\n";
}

void KeyEventLog::attach(panelhost::Panel& panel) {
  auto previous = panel.on_key_event;
  panel.on_key_event = [this, previous](const panelhost::KeyEvent& event) {
    if (previous) previous(event);
    add(event);
  };
}

void KeyEventLog::add(const panelhost::KeyEvent& event) {
  ++total_;
  ++counts_[event.id];
  const int lane = lanes_.emplace(event.id, static_cast<int>(lanes_.size())).first->second;

  char row[160];
  std::snprintf(row, sizeof row, "%.3f,%llu,%d,0x%X,%d,",
                static_cast<double>(event.update) / aircraft::UPDATES_PER_SECOND,
                static_cast<unsigned long long>(event.update), lane, event.id, event.value);
  csv_.stream() << row << "\"" << key_event_name(event.id) << "\"\n";

  SinceMark& since = since_mark_[event.id];
  if (since.count++ == 0) since.first = event;
  if (since.values.size() < VALUES_TEXT_CHARS) {
    since.values += (since.values.empty() ? "" : ", ") + std::to_string(event.value);
  }
  if (!pairs_overflowed_) {
    pairs_since_mark_.emplace(event.id, event.value);
    if (pairs_since_mark_.size() > MAX_DISTINCT_SINCE_MARK) {
      pairs_overflowed_ = true;
      pairs_since_mark_.clear();
    }
  }
}

void KeyEventLog::mark() {
  since_mark_.clear();
  pairs_since_mark_.clear();
  pairs_overflowed_ = false;
}

const KeyEventLog::SinceMark* KeyEventLog::since_mark(std::uint32_t id) const {
  auto it = since_mark_.find(id);
  return it == since_mark_.end() ? nullptr : &it->second;
}

bool KeyEventLog::sent_since_mark(std::uint32_t id, double value) const {
  // Event values are whole 32-bit numbers: no other value was ever sent.
  if (!(value >= -2147483648.0 && value <= 2147483647.0) || value != std::floor(value)) return false;
  if (since_mark(id) == nullptr) return false;
  if (pairs_overflowed_) {
    throw ScenarioError("more than " + std::to_string(MAX_DISTINCT_SINCE_MARK) +
                        " different key events were sent since the mark to tell whether " + panelhost::hex(id) +
                        " was among them with that value; place a mark closer to the check");
  }
  return pairs_since_mark_.count({id, static_cast<std::int32_t>(value)}) != 0;
}

std::uint64_t KeyEventLog::count(std::uint32_t id) const {
  auto it = counts_.find(id);
  return it == counts_.end() ? 0 : it->second;
}

void KeyEventLog::finish() { csv_.commit(); }

}  // namespace flight
