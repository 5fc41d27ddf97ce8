// What must hold of the two gauge modules after every panel update, whatever
// the host hands them: the checks of the gauge fuzzer, also run by the tests
// and the soak benchmark.
//
//   - every text within its element's maximum and terminated in its buffer;
//   - image flags only from the bits the element declared, plus FLAG_HIDDEN
//     (the only bit the gauges toggle);
//   - an icon's picture number within its declared count;
//   - key events only from the set the two modules can send;
//   - at most one of the autopilot's vertical modes IAS, ALTSEL and ALT, as
//     the attitude-indicator strip shows them (its first three elements).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/panel.h"

namespace gaugecheck {

// Every key event id the engine and autopilot modules can send.
const std::vector<std::uint32_t>& module_key_events();

// The gauge that shows the vertical modes, and its VS, IAS and ALT words.
inline constexpr const char* VERTICAL_MODE_GAUGE = "Autopilot ADIdisplay";

class InvariantChecker {
 public:
  // Takes each placed gauge's declared image flags: call it after placing the
  // gauges and before any update or mouse input.
  explicit InvariantChecker(const panelhost::Panel& panel);

  // One line per broken invariant; empty when all hold. Key events are looked
  // at from index `first_event` of the panel's log on.
  std::vector<std::string> check(const panelhost::Panel& panel, std::size_t first_event = 0) const;

 private:
  struct GaugeFlags {
    panelhost::GaugeId gauge = 0;
    std::string name;
    std::vector<std::uint32_t> declared;  // per element, in update order
  };
  std::vector<GaugeFlags> gauges_;
};

}  // namespace gaugecheck
