// The dials carry each face, marker and needle twice, lit and unlit, and show
// one copy of each pair: the lit set while dial_lighting is above zero, the
// unlit set otherwise.
#pragma once

#include <cstddef>
#include <cstdint>

#include "element_chain.h"
#include "engine_panel_state.h"

// Shows the member of each pair at its position in `shown` and hides the one
// at its position in `hidden`, pair by pair.
template <std::uint32_t ChainLength, std::size_t N>
inline void show_and_hide(const ChainElements<ChainLength>& chain, const std::uint32_t (&shown)[N],
                          const std::uint32_t (&hidden)[N]) {
#pragma GCC unroll 8
  for (std::size_t i = 0; i < N; ++i) {
    chain.clear_image_flags(shown[i], FLAG_HIDDEN);
    chain.set_image_flags(hidden[i], FLAG_HIDDEN);
  }
}

// Shows the lit or the unlit copy of each pair; the pairs are given by their
// chain positions from the dial's root, all below ChainLength.
template <std::uint32_t ChainLength, std::size_t N>
inline void show_dial_lighting_set(Element* root, const std::uint32_t (&lit_positions)[N],
                                   const std::uint32_t (&unlit_positions)[N]) {
  // One walk along the chain finds every member of every pair (the two of a
  // pair are different elements, so the order does not change the result).
  const ChainElements<ChainLength> chain(root);
  if (engine_panel_state.dial_lighting > 0.0) {
    show_and_hide(chain, lit_positions, unlit_positions);
  } else {
    show_and_hide(chain, unlit_positions, lit_positions);
  }
}
