// One element's part of a panel update, by its shape (its kind and which of
// its slots are bound): slots read, the callback called, a needle turned, a
// text buffer checked and put back. Included only by update.cpp, where it
// is inlined into the loop over a gauge's elements.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "runtime/panel_records.h"
#include "runtime/text_guard.h"

namespace panelhost {

// One element's part of an update, its code picked by the element's shape:
// the slots that shape binds are read, those it leaves unbound only checked.
// Each returns false, having read and called nothing, when a module changed
// the element's kind or pointed a slot at another token since; the update
// then prepares the element again or binds its slots anew, and runs it by
// its new shape.
struct Panel::ElementUpdate {
  using Slot = ElementWork::Slot;

  // Whether the slot still holds the token it is bound to (0 when unbound).
  template <bool Bound>
  static bool holds(const Slot& slot, const SourceVar& var) {
    if constexpr (Bound) {
      return var.token == slot.token;
    } else {
      return var.token == 0;
    }
  }

  template <bool Bound>
  static void read(const Slot& slot, SourceVar& var) {
    if constexpr (Bound) {
      var.previous_value = var.value;
      var.value = *slot.entry;
    }
  }

  template <bool Direct, unsigned Slots>
  static bool needle(PlacedGauge& gauge, ElementWork& work) {
    auto* needle = element_as<NeedleElement>(work.element);
    if (needle->header.kind != NEEDLE || !holds<(Slots & 1) != 0>(work.slots[0], needle->source_var)) return false;
    read<(Slots & 1) != 0>(work.slots[0], needle->source_var);
    ElementView& view = *work.view;
    if (NeedleCallback callback = needle->update_callback; callback != nullptr) {
      view.value = Direct ? callback(needle) : gauge.code->element_callback(work.element, false, {});
      ++view.calls;
    }
    double angle;
    if (!work.scale.repeat(*needle, view.needle_angle, view.value, angle)) [[unlikely]] {
      if (!work.scale.fits(*needle)) work.scale = NeedleScale(*needle);
      angle = work.scale.next_angle(*needle, view.needle_angle, view.value);
    }
    view.needle_angle = angle;
    return true;
  }

  template <bool Direct, unsigned Slots>
  static bool icon(PlacedGauge& gauge, ElementWork& work) {
    auto* icon = element_as<IconElement>(work.element);
    if (icon->header.kind != ICON || !holds<(Slots & 1) != 0>(work.slots[0], icon->source_var)) return false;
    read<(Slots & 1) != 0>(work.slots[0], icon->source_var);
    if (IconCallback callback = icon->update_callback; callback != nullptr) {
      ElementView& view = *work.view;
      view.value = Direct ? callback(icon) : gauge.code->element_callback(work.element, false, {});
      ++view.calls;
    }
    return true;
  }

  template <bool Direct, unsigned Slots>
  static bool moving(PlacedGauge& gauge, ElementWork& work) {
    auto* moving = element_as<MovingImageElement>(work.element);
    if (moving->header.kind != MOVING_IMAGE || !holds<(Slots & 1) != 0>(work.slots[0], moving->x_source_var) ||
        !holds<(Slots & 2) != 0>(work.slots[1], moving->y_source_var)) {
      return false;
    }
    read<(Slots & 1) != 0>(work.slots[0], moving->x_source_var);
    read<(Slots & 2) != 0>(work.slots[1], moving->y_source_var);
    ElementView& view = *work.view;
    const MovingImageCallback x = moving->x_callback;
    if (x != nullptr) view.value = Direct ? x(moving) : gauge.code->element_callback(work.element, false, {});
    const MovingImageCallback y = moving->y_callback;
    if (y != nullptr) view.value_y = Direct ? y(moving) : gauge.code->element_callback(work.element, true, {});
    if (moving->x_callback != nullptr || moving->y_callback != nullptr) ++view.calls;
    return true;
  }

  template <bool Direct, unsigned Slots>
  static bool string(PlacedGauge& gauge, ElementWork& work) {
    auto* string = element_as<StringElement>(work.element);
    SourceVar* vars = string->source_vars;
    if (string->header.kind != STRING || !holds<(Slots & 1) != 0>(work.slots[0], vars[0]) ||
        !holds<(Slots & 2) != 0>(work.slots[1], vars[1]) || !holds<(Slots & 4) != 0>(work.slots[2], vars[2])) {
      return false;
    }
    read<(Slots & 1) != 0>(work.slots[0], vars[0]);
    read<(Slots & 2) != 0>(work.slots[1], vars[1]);
    read<(Slots & 4) != 0>(work.slots[2], vars[2]);
    ElementView& view = *work.view;
    std::uint64_t* words = work.text.get();
    char* data = reinterpret_cast<char*>(words);
    string->text = data;
    if (StringCallback callback = string->update_callback; callback != nullptr) {
      view.value = Direct ? callback(string)
                          : gauge.code->element_callback(work.element, false,
                                                         std::span<char>(data, std::size_t{work.text_words} * 8));
      ++view.calls;
    }
    // The buffer comes to the callback as an empty text followed by guard
    // bytes and is put back so after it. Left as the last callback left it,
    // it reads as the view shows it already: only the words that callback
    // changed are put back.
    // When that callback changed only the first word, the rest is compared
    // with guard bytes.
    const std::uint32_t count = work.text_words;
    if (work.changed_words == 1 ? words[0] == words[count] && all_guard_words(words + 1, count - 1)
                                : same_words(words, words + count, count)) [[likely]] {
      words[0] = EMPTY_TEXT_WORD;
      for (std::uint32_t i = 1; i < work.changed_words; ++i) words[i] = GUARD_WORD;
    } else {
      update_changed_text(work, view);
    }
    return true;
  }

  // Inlined into the loop over a gauge's elements: a call per element
  // would cost more than most elements' own work.
  template <bool Direct>
  [[gnu::always_inline]] static bool element(PlacedGauge& gauge, ElementWork& work) {
    switch (work.shape) {
      case ElementWork::SHAPE_NEEDLE:
        return needle<Direct, 0>(gauge, work);
      case ElementWork::SHAPE_NEEDLE + 1:
        return needle<Direct, 1>(gauge, work);
      case ElementWork::SHAPE_ICON:
        return icon<Direct, 0>(gauge, work);
      case ElementWork::SHAPE_ICON + 1:
        return icon<Direct, 1>(gauge, work);
      case ElementWork::SHAPE_MOVING:
        return moving<Direct, 0>(gauge, work);
      case ElementWork::SHAPE_MOVING + 1:
        return moving<Direct, 1>(gauge, work);
      case ElementWork::SHAPE_MOVING + 2:
        return moving<Direct, 2>(gauge, work);
      case ElementWork::SHAPE_MOVING + 3:
        return moving<Direct, 3>(gauge, work);
      case ElementWork::SHAPE_STRING:
        return string<Direct, 0>(gauge, work);
      case ElementWork::SHAPE_STRING + 1:
        return string<Direct, 1>(gauge, work);
      case ElementWork::SHAPE_STRING + 2:
        return string<Direct, 2>(gauge, work);
      case ElementWork::SHAPE_STRING + 3:
        return string<Direct, 3>(gauge, work);
      case ElementWork::SHAPE_STRING + 4:
        return string<Direct, 4>(gauge, work);
      case ElementWork::SHAPE_STRING + 5:
        return string<Direct, 5>(gauge, work);
      case ElementWork::SHAPE_STRING + 6:
        return string<Direct, 6>(gauge, work);
      case ElementWork::SHAPE_STRING + 7:
        return string<Direct, 7>(gauge, work);
      case ElementWork::SHAPE_STATIC:
        return work.element->kind == STATIC_IMAGE;
      case ElementWork::SHAPE_UNKNOWN:
        if (work.element->kind != work.kind) return false;
        throw HostError(std::string("gauge '") + gauge.header->name + "' has an element of unknown kind " +
                        std::to_string(static_cast<unsigned>(work.element->kind)));
      default:
        // bind_slots gives no other shape.
        __builtin_unreachable();
    }
  }
};

}  // namespace panelhost
