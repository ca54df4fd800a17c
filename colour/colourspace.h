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
// Back: 8-bit sRGB components, unrounded (0..255, out-of-gamut clamped).
void labtosrgb(const Lab& lab, float rgb[3]);

}  // namespace colour
