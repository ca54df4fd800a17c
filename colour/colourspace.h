// Colour-space conversions: VGA 6-bit values as shown, sRGB, linear light,
// CIELAB (D65).
#pragma once

#include <cstdint>

namespace colour {

// A 6-bit DAC value as the screen shows it in 8 bits: 63 is 255, and every
// 6-bit value comes back as v >> 2.
constexpr std::uint8_t vgatosrgb(std::uint8_t v) {
  return static_cast<std::uint8_t>((v << 2) | (v >> 4));
}

// An 8-bit sRGB component in linear light, 0..1 (a table).
float srgbtolinear(std::uint8_t v);

struct Lab {
  float L, a, b;
};

// CIELAB of a colour in linear light (sRGB primaries, D65 white).
Lab lineartolab(float r, float g, float b);
Lab srgbtolab(std::uint8_t r, std::uint8_t g, std::uint8_t b);
// A 6-bit VGA triplet as shown.
Lab vgatolab(const std::uint8_t* triplet);

}  // namespace colour
