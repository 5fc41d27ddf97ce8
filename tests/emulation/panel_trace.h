// What the gauges of a panel show, update by update, and the first place
// where two runs of the same inputs part.
//
// A trace sees, after every panel update and in placement order: each
// element's callback result(s) bit for bit, its text and its image flags;
// and, as they happen, every key event and every mouse handler's result.
// Each update is kept as a digest; one chosen update is also kept in full,
// so that a second pair of runs can name the first difference.
#pragma once

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "runtime/panel.h"

namespace paneltest {

struct Observation {
  std::string where;  // "gauge 'torque1', element 3, value"
  std::string value;  // "15 (0x402E000000000000)"
};

// A real as the comparison sees it: bit for bit, except that every NaN is
// the same NaN. Which of two NaN operands an operation passes on (and so the
// sign of the result) follows different rules on the x87 and on SSE, and no
// reader of a NaN can tell them apart.
inline std::string real_text(double value) {
  if (value != value) return "nan";
  std::uint64_t bits;
  std::memcpy(&bits, &value, 8);
  char text[64];
  std::snprintf(text, sizeof text, "%.17g (0x%016" PRIX64 ")", value, bits);
  return text;
}

class PanelTrace {
 public:
  static constexpr std::size_t NO_DETAIL = std::numeric_limits<std::size_t>::max();

  // Keeps the observations of digest number `detail` in full.
  explicit PanelTrace(std::size_t detail = NO_DETAIL) : detail_(detail) {}

  // Watches the panel from now on.
  void attach(panelhost::Panel& panel) {
    panel.after_update = [this, &panel] { observe_panel(panel); };
    panel.on_handler_result = [this, &panel](panelhost::GaugeId gauge, std::int32_t result) {
      observe_events(panel);
      add("mouse handler of gauge '" + std::string(panel.header(gauge)->name) + "' after update " +
              std::to_string(panel.update_count()),
          std::to_string(result));
    };
  }
  // Closes the last digest: what happened after the last update.
  void finish(const panelhost::Panel& panel) {
    observe_events(panel);
    close_digest();
  }
  // The same when the panel is gone (key events are then seen up to the
  // last update or mouse handler).
  void close() { close_digest(); }
  // Something else the run saw, in its place among the observations.
  void note(const std::string& where, const std::string& value) { add(where, value); }

  const std::vector<std::uint64_t>& digests() const { return digests_; }
  const std::vector<Observation>& detail() const { return detail_observations_; }

 private:
  void add(const std::string& where, const std::string& value) {
    for (const std::string* part : {&where, &value}) {
      for (unsigned char c : *part) current_ = (current_ ^ c) * 0x100000001B3ull;
      current_ = (current_ ^ 0xFF) * 0x100000001B3ull;
    }
    if (digests_.size() == detail_) detail_observations_.push_back({where, value});
  }

  void close_digest() {
    digests_.push_back(current_);
    current_ = 0xCBF29CE484222325ull;
  }

  void observe_events(const panelhost::Panel& panel) {
    const auto& events = panel.key_events();
    for (; events_seen_ < events.size(); ++events_seen_) {
      const panelhost::KeyEvent& e = events[events_seen_];
      char text[64];
      std::snprintf(text, sizeof text, "0x%X value %d at update %" PRIu64, e.id, e.value, e.update);
      add("key event " + std::to_string(events_seen_ + 1), text);
    }
  }

  void observe_panel(const panelhost::Panel& panel) {
    observe_events(panel);
    if (digests_.size() == detail_) {
      observe_panel_in_full(panel);
    } else {
      observe_panel_as_bytes(panel);
    }
    close_digest();
  }

  // The update named in full: every observation as text, for the message
  // that names the first difference.
  void observe_panel_in_full(const panelhost::Panel& panel) {
    const std::string update = "update " + std::to_string(panel.update_count()) + ", ";
    for (panelhost::GaugeId gauge : panel.placed()) {
      const std::string name = update + "gauge '" + panel.header(gauge)->name + "', element ";
      const auto& views = panel.elements(gauge);
      for (std::size_t i = 0; i < views.size(); ++i) {
        const panelhost::ElementView& view = views[i];
        const std::string where = name + std::to_string(i) + ", ";
        const ElementKind kind = view.element->kind;
        if (kind != STATIC_IMAGE) add(where + "value", real_text(view.value));
        if (kind == MOVING_IMAGE) add(where + "y value", real_text(view.value_y));
        if (kind == STRING) add(where + "text", "'" + view.text + "'" + (view.text_overflow ? " (overflow)" : ""));
        char flags[16];
        std::snprintf(flags, sizeof flags, "0x%08X", view.image_flags());
        add(where + "image flags", flags);
      }
    }
  }

  // Every other update: the same observations hashed as they stand in
  // memory (a real by its bits, every NaN alike), which tells two runs
  // apart exactly when their texts would, without formatting them.
  void observe_panel_as_bytes(const panelhost::Panel& panel) {
    mix_value(panel.update_count());
    for (panelhost::GaugeId gauge : panel.placed()) {
      mix_value(gauge);
      const auto& views = panel.elements(gauge);
      mix_value(views.size());
      for (const panelhost::ElementView& view : views) {
        const ElementKind kind = view.element->kind;
        mix_value(kind);
        if (kind != STATIC_IMAGE) mix_real(view.value);
        if (kind == MOVING_IMAGE) mix_real(view.value_y);
        if (kind == STRING) {
          mix_value(view.text.size());
          mix_bytes(view.text.data(), view.text.size());
          mix_value(view.text_overflow);
        }
        mix_value(view.image_flags());
      }
    }
  }

  void mix_bytes(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) current_ = (current_ ^ bytes[i]) * 0x100000001B3ull;
  }
  template <typename T>
  void mix_value(T value) {
    mix_bytes(&value, sizeof value);
  }
  void mix_real(double value) {
    if (value != value) value = std::numeric_limits<double>::quiet_NaN();
    mix_value(value);
  }

  std::size_t detail_;
  std::uint64_t current_ = 0xCBF29CE484222325ull;
  std::vector<std::uint64_t> digests_;
  std::vector<Observation> detail_observations_;
  std::size_t events_seen_ = 0;
};

// Runs the same inputs twice (each `run` attaches the trace it is given to
// its panel and finishes it) and returns "" when the traces agree step by
// step, else one line naming the first difference with both values.
inline std::string first_difference(const std::function<void(PanelTrace&)>& native,
                                    const std::function<void(PanelTrace&)>& emulated) {
  PanelTrace a, b;
  native(a);
  emulated(b);
  const auto& da = a.digests();
  const auto& db = b.digests();
  std::size_t k = 0;
  while (k < da.size() && k < db.size() && da[k] == db[k]) ++k;
  if (k == da.size() && k == db.size()) return "";
  if (k == da.size() || k == db.size()) {
    return "the native run made " + std::to_string(da.size()) + " steps, the emulated run " + std::to_string(db.size());
  }
  PanelTrace detail_a(k), detail_b(k);
  native(detail_a);
  emulated(detail_b);
  const auto& oa = detail_a.detail();
  const auto& ob = detail_b.detail();
  for (std::size_t i = 0; i < oa.size() || i < ob.size(); ++i) {
    if (i >= oa.size()) return ob[i].where + ": only the emulated run has " + ob[i].value;
    if (i >= ob.size()) return oa[i].where + ": only the native run has " + oa[i].value;
    if (oa[i].where != ob[i].where) return "the runs part at " + oa[i].where + " / " + ob[i].where;
    if (oa[i].value != ob[i].value) return oa[i].where + ": native " + oa[i].value + ", emulated " + ob[i].value;
  }
  return "step " + std::to_string(k) + " differs, but not when run again";
}

}  // namespace paneltest
