// The dials carry each face, marker and needle twice, lit and unlit, and show
// one copy of each pair: the lit set while dial_lighting is above zero, the
// unlit set otherwise.
#pragma once

#include <cstddef>
#include <cstdint>

#include "element_chain.h"
#include "engine_panel_state.h"

// Shows the lit or the unlit copy of each pair; the pairs are given by their
// chain positions from the dial's root.
template <std::size_t N>
inline void show_dial_lighting_set(Element* root, const std::uint32_t (&lit_positions)[N],
                                   const std::uint32_t (&unlit_positions)[N]) {
  const bool lit = engine_panel_state.dial_lighting > 0.0;
  // One walk along the chain: the positions rise from pair to pair, and
  // within a pair the nearer one goes first (the two are different elements,
  // so the order does not change the result).
  ElementChain chain(root);
  for (std::size_t i = 0; i < N; ++i) {
    const std::uint32_t shown = lit ? lit_positions[i] : unlit_positions[i];
    const std::uint32_t hidden = lit ? unlit_positions[i] : lit_positions[i];
    if (shown < hidden) {
      chain.clear_image_flags(shown, FLAG_HIDDEN);
      chain.set_image_flags(hidden, FLAG_HIDDEN);
    } else {
      chain.set_image_flags(hidden, FLAG_HIDDEN);
      chain.clear_image_flags(shown, FLAG_HIDDEN);
    }
  }
}
