// Colour-space conversions: VGA 6-bit values as shown, sRGB, linear light,
// CIELAB (D65).
#pragma once

#include <cstdint>

namespace colour {

// An 8-bit sRGB component in linear light, 0..1 (a table).
float srgb_to_linear(std::uint8_t v);

struct Lab {
  float L, a, b;
};

// Squared Euclidean distance in CIELAB. Every comparison of colours uses
// this one function, so two searches over the same colours agree to the bit.
inline float distance(const Lab& x, const Lab& y) {
  float dL = x.L - y.L, da = x.a - y.a, db = x.b - y.b;
  return dL * dL + da * da + db * db;
}

// CIELAB of a colour in linear light (sRGB primaries, D65 white).
Lab linear_to_lab(float r, float g, float b);
Lab srgb_to_lab(std::uint8_t r, std::uint8_t g, std::uint8_t b);
// A triplet of 6-bit VGA values (vga::eight_bits of each; a byte past 63 is
// taken as it is, not masked).
Lab vga_to_lab(const std::uint8_t* triplet);
// Back: 8-bit sRGB components, unrounded (0..255, out-of-gamut clamped).
void lab_to_srgb(const Lab& lab, float rgb[3]);

}  // namespace colour
