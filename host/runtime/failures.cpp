// Failed systems: which elements a failed key reaches, what they show while
// it is failed (the effect of the record's action, runtime/meanings.h), and
// frozen needles held at their angles after each update.
#include <algorithm>

#include "runtime/panel_records.h"

namespace panelhost {

namespace {

// Failure lists end with a key-0 record; one longer than any gauge declares
// is taken as ending here.
constexpr std::size_t MAX_FAILURE_RECORDS = 64;

FailureEffect effect_on(const Element& element, const std::set<std::uint32_t>& failed) {
  FailureEffect strongest = FailureEffect::NONE;
  const FailureRecord* records = element.failures;
  if (records == nullptr) return strongest;
  for (std::size_t k = 0; k < MAX_FAILURE_RECORDS && records[k].key != 0; ++k) {
    if (!failed.contains(records[k].key)) continue;
    strongest = std::max(strongest, failure_effect(records[k].action));
  }
  return strongest;
}

}  // namespace

void Panel::set_failed(std::uint32_t key, bool failed) {
  if (key == 0) throw HostError("failure key 0 ends a failure list and names no system");
  const bool changed = failed ? failed_keys_.insert(key).second : failed_keys_.erase(key) > 0;
  if (!changed) return;
  for (PlacedGauge* gauge : update_order_) apply_failures(*gauge);
}

void Panel::apply_failures(PlacedGauge& gauge) {
  gauge.frozen_needles = false;
  gauge.held_angles.resize(gauge.views.size());
  for (std::size_t i = 0; i < gauge.views.size(); ++i) {
    ElementView& view = gauge.views[i];
    const FailureEffect effect = effect_on(*view.element, failed_keys_);
    if (effect == FailureEffect::FROZEN && view.failure != FailureEffect::FROZEN) {
      // Frozen as it was shown, dark included: a dark element that freezes
      // stays dark.
      view.held_value = view.shown_value();
      view.held_value_y = view.shown_value_y();
      view.held_text = std::string(view.shown_text());
      gauge.held_angles[i] = view.failure == FailureEffect::DARK ? std::nan("") : view.needle_angle;
    }
    view.failure = effect;
    if (effect == FailureEffect::FROZEN && view.element->kind == NEEDLE) {
      view.needle_angle = gauge.held_angles[i];
      gauge.frozen_needles = true;
    }
  }
}

void Panel::hold_frozen(PlacedGauge& gauge) {
  for (std::size_t i = 0; i < gauge.views.size(); ++i) {
    ElementView& view = gauge.views[i];
    if (view.failure == FailureEffect::FROZEN && view.element->kind == NEEDLE) view.needle_angle = gauge.held_angles[i];
  }
}

}  // namespace panelhost
