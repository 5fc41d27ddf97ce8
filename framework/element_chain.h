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
