// What the four engine dials (torque1, torque2, proprpm1, proprpm2) are built
// from, and the fields that never differ between them: a case and faces
// placed at (9, 0), needles turning about one pivot, and a three-digit readout
// below the pivot with one look on every dial. A dial's own table gives the
// rest (bitmap, image flags, failure list, tokens, callback) row by row.
//
// Each element names its successor list: the element at the next chain
// position and a null, or null for the last element of the chain.
#pragma once

#include <cstdint>

#include "gauge.h"

namespace engine_dial {

inline constexpr PixPoint PLACEMENT = {.x = 9, .y = 0};  // case and faces
inline constexpr PixPoint NEEDLE_PIVOT = {.x = 210, .y = 200};
inline constexpr PixPoint NEEDLE_ORIGIN = {.x = 0, .y = 22};  // pixel of a needle bitmap on the pivot

// Image flags at load. The case is always drawn; both copies of every lit
// and unlit pair start hidden, the lit copy carrying FLAG_LIT.
inline constexpr std::uint32_t CASE = 0x1;
inline constexpr std::uint32_t FACE_LIT = 0x40000005;
inline constexpr std::uint32_t FACE_UNLIT = 0x40000001;
inline constexpr std::uint32_t NEEDLE_LIT = 0x40000007;
inline constexpr std::uint32_t NEEDLE_UNLIT = 0x40000003;

// The case or a face.
constexpr StaticImageElement image(GaugeHeader* gauge, std::uint32_t bitmap, std::uint32_t flags,
                                   FailureRecord* failures, Element** next) {
  return {
      .header = {.kind = STATIC_IMAGE,
                 .bitmap_id = bitmap,
                 .position = PLACEMENT,
                 .gauge = gauge,
                 .next_elements = next,
                 .failures = failures,
                 .image_flags = flags},
  };
}

// The readout below the pivot: three characters, blue on near-black.
constexpr StringElement readout(GaugeHeader* gauge, FailureRecord* failures, std::uint32_t first_token,
                                std::uint32_t second_token, std::uint32_t third_token, StringCallback callback,
                                Element** next) {
  return {
      .header = {.kind = STRING,
                 .bitmap_id = NO_BITMAP,
                 .position = {.x = 140, .y = 278},
                 .gauge = gauge,
                 .next_elements = next,
                 .failures = failures,
                 .image_flags = 0x6},
      .source_vars = {{.token = first_token}, {.token = second_token}, {.token = third_token}},
      .box = {.x = 143, .y = 53},
      .foreground = 0x0D71F5,
      .background = 0x0A0A0A,
      .highlight = 0x5C5C5C,
      .font_name = "Quartz",
      .font_weight = 400,
      .char_set = 1,
      .draw_text_flags = 0x25,
      .max_chars = 3,
      .update_callback = callback,
  };
}

// A needle on the pivot; token 0 for a needle that reads no host variable.
// Its calibration table has two points.
constexpr NeedleElement needle(GaugeHeader* gauge, std::uint32_t bitmap, std::uint32_t flags, FailureRecord* failures,
                               std::uint32_t token, NonlinearityPoint (&calibration)[2], NeedleCallback callback,
                               Element** next) {
  return {
      .header = {.kind = NEEDLE,
                 .bitmap_id = bitmap,
                 .position = NEEDLE_PIVOT,
                 .offset = NEEDLE_ORIGIN,
                 .gauge = gauge,
                 .next_elements = next,
                 .failures = failures,
                 .image_flags = flags},
      .source_var = {.token = token},
      .calibration = calibration,
      .calibration_count = 2,
      .max_degrees_per_update = 6,
      .update_callback = callback,
  };
}

}  // namespace engine_dial
