// The key events of a flight, taken one by one as the gauges send them
// (through Panel::on_key_event). Each event is written to events.csv as it
// comes (handed to the file in pieces of 64 KiB), counted by id, and
// summarised since the last mark; nothing keeps the events themselves, so
// memory stays bounded however long the flight, and the checks do not depend
// on how many events the panel itself keeps.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>

#include "runtime/output_file.h"
#include "runtime/panel.h"

namespace flight {

class KeyEventLog {
 public:
  // More distinct (id, value) pairs than this since one mark, and a check
  // for an event with a given value refuses to answer rather than guess.
  static constexpr std::size_t MAX_DISTINCT_SINCE_MARK = 1u << 16;

  // events.csv is written at `csv` (under a temporary name until finish).
  explicit KeyEventLog(const std::filesystem::path& csv);

  // Takes every key event the panel sends from now on, after whatever hook
  // the panel had (which still sees each event). The log must outlive the
  // hook: detach() or destroy the panel first.
  void attach(panelhost::Panel& panel);
  void add(const panelhost::KeyEvent& event);

  // The checks look at events from here on.
  void mark();

  // Events since the mark.
  struct SinceMark {
    std::uint64_t count = 0;
    panelhost::KeyEvent first;
    std::string values;  // the first values in order, "v1, v2, ...", cut after 80 characters
  };
  const SinceMark* since_mark(std::uint32_t id) const;
  // Whether event `id` was sent with `value` since the mark. Throws
  // ScenarioError when more distinct pairs were sent than it keeps.
  bool sent_since_mark(std::uint32_t id, double value) const;

  // Since the start of the flight.
  std::uint64_t count(std::uint32_t id) const;
  std::uint64_t total() const { return total_; }
  std::size_t kinds() const { return kinds_.size(); }

  // Puts events.csv in place.
  void finish();

 private:
  // What is known of one event id.
  struct Kind {
    int lane = 0;  // in events.csv, in first-seen order
    std::uint64_t count = 0;
    std::string name;        // as events.csv shows it, quoted
    std::uint64_t mark = 0;  // the mark `since` belongs to
    SinceMark since;
  };
  void flush_rows();

  panelhost::AtomicOutputFile csv_;
  std::string rows_;  // rows not yet handed to the file
  std::map<std::uint32_t, Kind> kinds_;
  std::uint64_t mark_ = 0;                              // marks so far
  std::unordered_set<std::uint64_t> pairs_since_mark_;  // id << 32 | value
  bool pairs_overflowed_ = false;
  std::uint64_t total_ = 0;
};

}  // namespace flight
