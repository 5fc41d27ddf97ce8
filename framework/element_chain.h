// Showing and hiding elements by their position along a gauge's chain: from
// the start element, each step goes to the first entry of the current
// element's next_elements list (position 1 is the start's first successor).
#pragma once

#include <cstdint>

#include "gauge.h"

// The element n steps along the chain, or null when the chain ends first.
Element* element_at(Element* start, std::uint32_t n);

// ORs mask into the image flags of element_at(start, n), if there is one.
void set_image_flags(Element* start, std::uint32_t n, std::uint32_t mask);

// Clears mask's bits in the image flags of element_at(start, n), if there is one.
void clear_image_flags(Element* start, std::uint32_t n, std::uint32_t mask);

// Several lookups along one chain in a row: each goes on from the element the
// last one found when its position is not before that one, and starts again
// from the start otherwise, so positions taken in rising order cost one walk
// in all. Finds what element_at(start, n) finds, as long as the chain is not
// changed between lookups. Lives on the stack of the call that uses it.
class ElementChain {
 public:
  explicit ElementChain(Element* start) : start_(start), at_(start) {}

  Element* at(std::uint32_t n) {
    if (n < position_) {
      at_ = start_;
      position_ = 0;
    }
    while (at_ != nullptr && position_ < n) {
      Element** next = at_->next_elements;
      at_ = next != nullptr ? next[0] : nullptr;
      ++position_;
    }
    return at_;
  }

  // As set_image_flags(start, n, mask) and clear_image_flags(start, n, mask).
  void set_image_flags(std::uint32_t n, std::uint32_t mask) {
    if (Element* element = at(n)) element->image_flags |= mask;
  }
  void clear_image_flags(std::uint32_t n, std::uint32_t mask) {
    if (Element* element = at(n)) element->image_flags &= ~mask;
  }

 private:
  Element* start_;
  Element* at_;  // the element at position_, or null past the chain's end
  std::uint32_t position_ = 0;
};

// The elements at positions 0 to Length - 1 along a chain, found in one walk
// when made (null past the chain's end); a position beyond them is walked to
// from the last. Finds what element_at(start, n) finds, as long as the chain
// is not changed meanwhile. For a gauge callback that shows and hides
// elements at known positions: each then costs a load. Lives on the stack of
// the call that uses it.
template <std::uint32_t Length>
class ChainElements {
  static_assert(Length > 0);

 public:
  explicit ChainElements(Element* start) {
    Element* at = start;
    elements_[0] = at;
    for (std::uint32_t n = 1; n < Length; ++n) {
      if (at != nullptr) {
        Element** next = at->next_elements;
        at = next != nullptr ? next[0] : nullptr;
      }
      elements_[n] = at;
    }
  }

  Element* at(std::uint32_t n) const {
    return n < Length ? elements_[n] : element_at(elements_[Length - 1], n - (Length - 1));
  }

  // As set_image_flags(start, n, mask) and clear_image_flags(start, n, mask).
  void set_image_flags(std::uint32_t n, std::uint32_t mask) const {
    if (Element* element = at(n)) element->image_flags |= mask;
  }
  void clear_image_flags(std::uint32_t n, std::uint32_t mask) const {
    if (Element* element = at(n)) element->image_flags &= ~mask;
  }

 private:
  Element* elements_[Length];
};
