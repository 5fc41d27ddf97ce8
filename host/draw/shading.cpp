// The panel in dim light: how each pixel and colour of the artwork is lit by
// day, at dusk and at night, dimmed to the light's share or backlit by the
// panel lights (the rules are in artwork.h).
#include <algorithm>
#include <array>
#include <cmath>

#include "draw/artwork.h"

namespace panelhost {

namespace {

// The panel lights' tint on backlit markings, per channel (red, green,
// blue): a warm white, so that lit markings read as lamplight, not paint.
constexpr double BACKLIGHT_TINT[3] = {1.0, 0.93, 0.72};
// Markings are the pixels whose brightest channel reaches MARKING_FROM;
// from there to MARKING_FULL they blend from dimmed paint to full glow.
constexpr double MARKING_FROM = 0.35;
constexpr double MARKING_FULL = 0.7;

}  // namespace

Shading shading_for(AmbientLight light, bool lit) {
  switch (light) {
    case AmbientLight::DAY:
      return Shading::PLAIN;
    case AmbientLight::DUSK:
      return lit ? Shading::DUSK_BACKLIT : Shading::DUSK_DIMMED;
    case AmbientLight::NIGHT:
      return lit ? Shading::NIGHT_BACKLIT : Shading::NIGHT_DIMMED;
  }
  return Shading::PLAIN;
}

std::uint32_t shade_pixel(std::uint32_t rgb, Shading shading) {
  if (shading == Shading::PLAIN) return rgb;
  const bool dusk = shading == Shading::DUSK_DIMMED || shading == Shading::DUSK_BACKLIT;
  const double share = light_meaning(dusk ? AmbientLight::DUSK : AmbientLight::NIGHT).unlit_share;
  const bool backlit = shading == Shading::DUSK_BACKLIT || shading == Shading::NIGHT_BACKLIT;
  const double channel[3] = {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0};
  double glow = 0.0;
  if (backlit) {
    const double brightest = std::max({channel[0], channel[1], channel[2]});
    glow = std::clamp((brightest - MARKING_FROM) / (MARKING_FULL - MARKING_FROM), 0.0, 1.0);
  }
  std::uint32_t out = 0;
  for (int c = 0; c < 3; ++c) {
    const double lit = channel[c] * ((1.0 - glow) * share + glow * BACKLIGHT_TINT[c]);
    out = (out << 8) | static_cast<std::uint32_t>(std::lround(std::clamp(lit, 0.0, 1.0) * 255.0));
  }
  return out;
}

void shade_pixels(std::uint32_t* pixels, std::size_t width, std::size_t height, std::size_t stride, Shading shading) {
  if (shading == Shading::PLAIN) return;
  // Each colour worked out once: a bitmap has a few hundred colours at most,
  // and shade_pixel for every pixel of the night picture's artwork (doubles
  // and three roundings a pixel) was ~400 M instructions. A slot holds the
  // last colour that hashed to it; 0 (transparent) is never looked up, so
  // an empty slot never matches.
  constexpr unsigned SLOT_BITS = 10;
  std::array<std::uint32_t, std::size_t{1} << SLOT_BITS> from{};
  std::array<std::uint32_t, std::size_t{1} << SLOT_BITS> to{};
  for (std::size_t y = 0; y < height; ++y) {
    std::uint32_t* row = pixels + y * stride;
    for (std::size_t x = 0; x < width; ++x) {
      const std::uint32_t pixel = row[x];
      if (pixel == 0) continue;
      const std::size_t slot = (pixel * 0x9E3779B1u) >> (32 - SLOT_BITS);
      if (from[slot] != pixel) {
        from[slot] = pixel;
        to[slot] = 0xFF000000u | shade_pixel(pixel & 0xFFFFFF, shading);
      }
      row[x] = to[slot];
    }
  }
}

}  // namespace panelhost
