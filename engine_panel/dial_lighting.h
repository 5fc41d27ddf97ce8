// The dials carry each face, marker and needle twice, lit and unlit, and show
// one copy of each pair: the lit set while dial_lighting is above zero, the
// unlit set otherwise.
#pragma once

#include <cstddef>
#include <cstdint>

#include "element_chain.h"
#include "engine_panel_state.h"

// Shows the lit or the unlit copy of each pair; the pairs are given by their
// chain positions from the dial's root, all below ChainLength.
template <std::uint32_t ChainLength, std::size_t N>
inline void show_dial_lighting_set(Element* root, const std::uint32_t (&lit_positions)[N],
                                   const std::uint32_t (&unlit_positions)[N]) {
  const bool lit = engine_panel_state.dial_lighting > 0.0;
  // One walk along the chain finds every member of every pair (the two of a
  // pair are different elements, so the order does not change the result).
  const ChainElements<ChainLength> chain(root);
  const std::uint32_t(&shown)[N] = lit ? lit_positions : unlit_positions;
  const std::uint32_t(&hidden)[N] = lit ? unlit_positions : lit_positions;
#pragma GCC unroll 8
  for (std::size_t i = 0; i < N; ++i) {
    chain.clear_image_flags(shown[i], FLAG_HIDDEN);
    chain.set_image_flags(hidden[i], FLAG_HIDDEN);
  }
}
