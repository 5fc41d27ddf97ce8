/*
 * Sets or clears image flag bits on the element n steps along a chain, and changes nothing when
 * the chain ends first.
 */
#include "element_chain.h"

Element* element_at(Element* start, std::uint32_t n) {
  Element* current = start;
  for (std::uint32_t step = 0; current != nullptr && step < n; ++step) {
    Element** next = current->next_elements;
    // A null next_elements list ends the chain, just as a null first entry does.
    current = next != nullptr ? next[0] : nullptr;
  }
  return current;
}

void set_image_flags(Element* start, std::uint32_t n, std::uint32_t mask) {
  if (Element* element = element_at(start, n)) {
    element->image_flags |= mask;
  }
}

void clear_image_flags(Element* start, std::uint32_t n, std::uint32_t mask) {
  if (Element* element = element_at(start, n)) {
    element->image_flags &= ~mask;
  }
}
