/*
 * Checks the two gauge modules' element state and key events after a panel step against what was
 * recorded when the checker was built. The constructor stores each placed gauge's current image
 * flags per element, and those become the only bits later allowed besides FLAG_HIDDEN. check()
 * then walks every recorded gauge's elements (flags, string overflow, icon picture), applies the
 * vertical-mode rule to one named gauge, and looks up each newly logged key event in the fixed
 * set. Each broken rule becomes one line of text.
 */
#include "gauge_invariants.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace gaugecheck {

namespace {

// Upper-case hex with a 0x prefix, e.g. 255 gives "0xFF".
std::string hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

// The prefix of each element's line, e.g. gauge "Fuel" and index 2 give "'Fuel' element 2: ".
std::string where(const std::string& gauge, std::size_t index) {
  return "'" + gauge + "' element " + std::to_string(index) + ": ";
}

}  // namespace

// Built once on first call; check() searches it linearly for each new event.
const std::vector<std::uint32_t>& module_key_events() {
  // Engine module: throttle settings, propeller and mixture levers, starters,
  // flaps, the left lever and the T-handle. Autopilot module: the mode-control
  // buttons, heading and course knobs, altitude and airspeed targets, the
  // vertical-speed wheel and the speed law.
  static const std::vector<std::uint32_t> events = {
      0x1011C, 0x1011D, 0x10183, 0x10184, 0x1017F, 0x10180, 0x1018C, 0x10192, 0x100DE, 0x100DF,
      0x100D8, 0x100ED, 0x1002C, 0x10215, 0x10101, 0x100FF, 0x10106, 0x100C1, 0x100BC, 0x10107,
      0x10112, 0x10115, 0x10116, 0x10117, 0x10118, 0x1011A, 0x1011B, 0x10157, 0x10158, 0x1007E,
      0x1007F, 0x10162, 0x10166, 0x10167, 0x10168, 0x10169, 0x101F5, 0x1024C,
  };
  return events;
}

// The flags read here are the allowed set from then on, so any change made before construction
// would be taken as declared.
InvariantChecker::InvariantChecker(const panelhost::Panel& panel) {
  for (panelhost::GaugeId id : panel.placed()) {
    GaugeFlags flags;
    flags.gauge = id;
    flags.name = panel.header(id)->name;
    for (const panelhost::ElementView& view : panel.elements(id)) flags.declared.push_back(view.image_flags());
    gauges_.push_back(std::move(flags));
  }
}

std::vector<std::string> InvariantChecker::check(const panelhost::Panel& panel, std::size_t first_event) const {
  std::vector<std::string> broken;
  for (const GaugeFlags& gauge : gauges_) {
    const auto& views = panel.elements(gauge.gauge);
    for (std::size_t i = 0; i < views.size(); ++i) {
      const panelhost::ElementView& view = views[i];
      // An element beyond the recorded list may carry only FLAG_HIDDEN. Example: declared 0x4, now
      // 0x6, allowed 0x4|FLAG_HIDDEN; if FLAG_HIDDEN is not 0x2 the stray 0x2 is reported.
      const std::uint32_t allowed = (i < gauge.declared.size() ? gauge.declared[i] : 0) | FLAG_HIDDEN;
      if ((view.image_flags() & ~allowed) != 0) {
        broken.push_back(where(gauge.name, i) + "image flags " + hex(view.image_flags()) + " outside the declared " +
                         hex(allowed));
      }
      switch (view.element->kind) {
        case STRING: {
          // The host flags a text that has no NUL within max_chars + 1 or
          // that wrote into the guard bytes after the buffer.
          if (view.text_overflow) {
            broken.push_back(where(gauge.name, i) + "text longer than its maximum, past its buffer or unterminated");
          }
          break;
        }
        case ICON: {
          const auto* icon = reinterpret_cast<const IconElement*>(view.element);
          const double picture = std::trunc(view.value);
          // Checked only once view.calls is positive. A NaN fails both comparisons and is
          // reported; with 3 pictures 2.9 truncates to 2 and passes, while 3.0 fails.
          if (view.calls > 0 && !(picture >= 0.0 && picture < static_cast<double>(icon->image_count))) {
            char value[32];
            std::snprintf(value, sizeof value, "%g", view.value);
            broken.push_back(where(gauge.name, i) + "picture " + value + " outside its " +
                             std::to_string(icon->image_count) + " pictures");
          }
          break;
        }
        default:
          break;
      }
    }
    // At least four views are needed so indices 1 to 3 exist; two or more non-empty words are
    // listed in the line.
    if (gauge.name == VERTICAL_MODE_GAUGE && views.size() >= 4) {
      // Elements 1 to 3 after the root: VS (ALTSEL), IAS, ALT.
      int shown = 0;
      std::string words;
      for (std::size_t i = 1; i <= 3; ++i) {
        if (!views[i].text.empty()) {
          ++shown;
          words += (words.empty() ? "" : ", ") + views[i].text;
        }
      }
      if (shown > 1) broken.push_back("'" + gauge.name + "': more than one vertical mode engaged (" + words + ")");
    }
  }
  const auto& allowed = module_key_events();
  const auto& events = panel.key_events();
  // Events before first_event belong to earlier steps, so they are not reported again.
  for (std::size_t i = first_event; i < events.size(); ++i) {
    if (std::find(allowed.begin(), allowed.end(), events[i].id) == allowed.end()) {
      broken.push_back("key event " + hex(events[i].id) + " is none the modules send");
    }
  }
  return broken;
}

}  // namespace gaugecheck
