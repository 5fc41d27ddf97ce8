#include "key_event_log.h"

#include <charconv>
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

namespace {

// Rows are handed to the file in pieces of about this size.
constexpr std::size_t ROWS_CHUNK = 64 * 1024;

void append_number(std::string& out, auto value, int base = 10) {
  char text[24];
  const auto written = std::to_chars(text, text + sizeof text, value, base);
  out.append(text, written.ptr);
}

// Appends update / UPDATES_PER_SECOND as "%.3f" writes it, by whole
// numbers. With U updates a second, twice an odd number, no update falls
// halfway between two thousandths (1000 n = (U / 2) (2 m + 1) has an even
// left side and an odd right one), and a time stays at least 1 / (1000 U)
// seconds from any halfway point, further than the double division is off
// for counts below 2^40: the nearest thousandth is the one printf rounds to.
void append_time(std::string& out, std::uint64_t update) {
  constexpr auto PER_SECOND = static_cast<std::uint64_t>(aircraft::UPDATES_PER_SECOND);
  static_assert(PER_SECOND == aircraft::UPDATES_PER_SECOND && PER_SECOND % 2 == 0 && PER_SECOND / 2 % 2 == 1);
  if (update >= (std::uint64_t{1} << 40)) {
    char time[32];
    const auto written =
        std::to_chars(time, time + sizeof time, static_cast<double>(update) / aircraft::UPDATES_PER_SECOND,
                      std::chars_format::fixed, 3);
    out.append(time, written.ptr);
    return;
  }
  const std::uint64_t thousandths = (update * 1000 + PER_SECOND / 2) / PER_SECOND;
  append_number(out, thousandths / 1000);
  const auto fraction = static_cast<unsigned>(thousandths % 1000);
  const char digits[4] = {'.', static_cast<char>('0' + fraction / 100), static_cast<char>('0' + fraction / 10 % 10),
                          static_cast<char>('0' + fraction % 10)};
  out.append(digits, 4);
}

}  // namespace

void KeyEventLog::add(const panelhost::KeyEvent& event) {
  ++total_;
  auto [it, first_seen] = kinds_.try_emplace(event.id);
  Kind& kind = it->second;
  if (first_seen) {
    kind.lane = static_cast<int>(kinds_.size() - 1);
    kind.name = "\"" + key_event_name(event.id) + "\"";
  }
  ++kind.count;

  // "%.3f,%llu,%d,0x%X,%d," and the quoted name, at a fraction of the cost.
  append_time(rows_, event.update);
  rows_ += ',';
  append_number(rows_, static_cast<unsigned long long>(event.update));
  rows_ += ',';
  append_number(rows_, kind.lane);
  rows_ += ",0x";
  const std::size_t hex_start = rows_.size();
  append_number(rows_, event.id, 16);
  for (std::size_t i = hex_start; i < rows_.size(); ++i) {
    if (rows_[i] >= 'a' && rows_[i] <= 'f') rows_[i] = static_cast<char>(rows_[i] - 'a' + 'A');
  }
  rows_ += ',';
  append_number(rows_, event.value);
  rows_ += ',';
  rows_ += kind.name;
  rows_ += '\n';
  if (rows_.size() >= ROWS_CHUNK) flush_rows();

  if (kind.mark != mark_) {
    kind.mark = mark_;
    kind.since = SinceMark{};
  }
  SinceMark& since = kind.since;
  if (since.count++ == 0) since.first = event;
  if (since.values.size() < VALUES_TEXT_CHARS) {
    if (!since.values.empty()) since.values += ", ";
    append_number(since.values, event.value);
  }
  if (!pairs_overflowed_) {
    pairs_since_mark_.insert(static_cast<std::uint64_t>(event.id) << 32 | static_cast<std::uint32_t>(event.value));
    if (pairs_since_mark_.size() > MAX_DISTINCT_SINCE_MARK) {
      pairs_overflowed_ = true;
      pairs_since_mark_.clear();
    }
  }
}

void KeyEventLog::flush_rows() {
  csv_.stream().write(rows_.data(), static_cast<std::streamsize>(rows_.size()));
  rows_.clear();
}

void KeyEventLog::mark() {
  ++mark_;
  pairs_since_mark_.clear();
  pairs_overflowed_ = false;
}

const KeyEventLog::SinceMark* KeyEventLog::since_mark(std::uint32_t id) const {
  auto it = kinds_.find(id);
  if (it == kinds_.end() || it->second.mark != mark_ || it->second.since.count == 0) return nullptr;
  return &it->second.since;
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
  return pairs_since_mark_.count(static_cast<std::uint64_t>(id) << 32 |
                                 static_cast<std::uint32_t>(static_cast<std::int32_t>(value))) != 0;
}

std::uint64_t KeyEventLog::count(std::uint32_t id) const {
  auto it = kinds_.find(id);
  return it == kinds_.end() ? 0 : it->second.count;
}

void KeyEventLog::finish() {
  flush_rows();
  csv_.commit();
}

}  // namespace flight
