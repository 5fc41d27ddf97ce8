// The panel update: every placed gauge in placement order, each element's
// part (element_update.h), then the gauge callback; then mouse repeats and
// the tick. A text that differs from the last is read and checked here.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "runtime/element_update.h"

namespace panelhost {

template <bool Direct>
void Panel::update_gauge(PlacedGauge& gauge) {
  for (ElementWork& work : gauge.work) {
    while (!ElementUpdate::element<Direct>(gauge, work)) [[unlikely]] {
        if (work.element->kind != work.kind) {
          prepare(work, gauge.header);
        } else {
          bind_slots(work);
        }
      }
  }
  if (GaugeCallback callback = gauge.header->gauge_callback; callback != nullptr) {
    if constexpr (Direct) {
      callback(gauge.header, SERVICE_PANEL_UPDATE, 0);
    } else {
      gauge.code->gauge_callback(gauge.header, SERVICE_PANEL_UPDATE, 0);
    }
  }
}

// A buffer that differs from the last: its text read and checked byte by
// byte, the buffer kept as the last and put back as the callback found it.
void Panel::update_changed_text(ElementWork& work, ElementView& view) {
  std::uint64_t* words = work.text.get();
  char* data = reinterpret_cast<char*>(words);
  const std::size_t size = std::size_t{work.text_words} * 8;
  const std::size_t room = work.room;
  std::copy_n(words, work.text_words, words + work.text_words);
  work.changed_words = 1;
  for (std::uint32_t i = work.text_words - 1; i > 0; --i) {
    if (words[i] != GUARD_WORD) {
      work.changed_words = i + 1;
      break;
    }
  }
  std::size_t length = 0;
  while (length < room && data[length] != '\0') ++length;
  const bool ended = length < room;
  const bool untouched = ended && all_guard(data + length + 1, size - length - 1);
  const bool guard_intact = untouched || all_guard(data + room, TEXT_GUARD);
  view.text_overflow = view.text_overflow || !ended || !guard_intact;
  if (std::string_view(view.text) != std::string_view(data, length)) view.text.assign(data, length);
  if (untouched) {
    for (std::size_t k = 1; k <= length; ++k) data[k] = GUARD_BYTE;
  } else {
    std::memset(data, GUARD_BYTE, size);
  }
  data[0] = '\0';
}

void Panel::update(int count) {
  for (int n = 0; n < count; ++n) {
    ++updates_;
    ActiveScope scope(this);
    // By index: a key-event hook may place a gauge meanwhile.
    for (std::size_t g = 0; g < update_order_.size(); ++g) {
      PlacedGauge& gauge = *update_order_[g];
      if (gauge.direct) {
        update_gauge<true>(gauge);
      } else {
        update_gauge<false>(gauge);
      }
    }
    if (press_ && (press_->area->trigger_flags & TRIGGER_REPEAT) != 0 &&
        ++press_->updates_since_call >= repeat_interval_) {
      press_->updates_since_call = 0;
      call_handler(TRIGGER_REPEAT);
    }
    double next = std::floor(tick_entry_->value) + 1.0;
    tick_entry_->value = (next >= 0.0 && next <= 65535.0) ? next : 0.0;
    tick_entry_->set = true;
    if (after_update) after_update();
  }
}

}  // namespace panelhost
