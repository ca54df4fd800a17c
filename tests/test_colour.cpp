/*
 * Checks the colour conversions from both ends: 6-bit VGA values widened to bytes, bytes turned
 * into linear light, and bytes turned into CIELAB. Loops over the whole input range check order,
 * round trips and neutral greys, while a few fixed values pin the scale. The tests share no state,
 * so they can run in any order.
 */
#include <gtest/gtest.h>

#include "colour/colourspace.h"
#include "vga/palette.h"

namespace {

using colour::Lab;

TEST(ColourSpace, VgaValuesShowOverTheWholeByteAndComeBack) {
  EXPECT_EQ(vga::eight_bits(0), 0);
  EXPECT_EQ(vga::eight_bits(63), 255);
  // A plain shift by two would give 128 here and 252 for 63; 130 >> 2 is still 32.
  EXPECT_EQ(vga::eight_bits(32), 130);
  for (int v = 0; v < 64; ++v) {
    std::uint8_t shown = vga::eight_bits(static_cast<std::uint8_t>(v));
    EXPECT_EQ(shown >> 2, v);
    if (v > 0) {
      EXPECT_GT(shown, vga::eight_bits(static_cast<std::uint8_t>(v - 1)));
    }
  }
}

TEST(ColourSpace, LinearLightFollowsTheSrgbCurve) {
  EXPECT_FLOAT_EQ(colour::srgb_to_linear(0), 0.0f);
  EXPECT_FLOAT_EQ(colour::srgb_to_linear(255), 1.0f);
  // The straight part near black, then the power part.
  EXPECT_NEAR(colour::srgb_to_linear(10), 10 / 255.0 / 12.92, 1e-7);
  // Byte 128 is about half of 255 but only 0.216 of full light; half the light needs about 188.
  EXPECT_NEAR(colour::srgb_to_linear(128), 0.2158605, 1e-6);
  EXPECT_NEAR(colour::srgb_to_linear(188), 0.5028865, 1e-6);
  // Starts at 1, since v - 1 would wrap to 255 for 0.
  for (int v = 1; v < 256; ++v)
    EXPECT_GT(colour::srgb_to_linear(static_cast<std::uint8_t>(v)),
              colour::srgb_to_linear(static_cast<std::uint8_t>(v - 1)));
}

TEST(ColourSpace, GreysHaveNoChroma) {
  // An int counter, because a byte would wrap after 255 and never end the loop.
  for (int v = 0; v < 256; ++v) {
    auto c = static_cast<std::uint8_t>(v);
    Lab lab = colour::srgb_to_lab(c, c, c);
    EXPECT_NEAR(lab.a, 0, 1e-3) << v;
    EXPECT_NEAR(lab.b, 0, 1e-3) << v;
  }
  EXPECT_NEAR(colour::srgb_to_lab(255, 255, 255).L, 100, 1e-3);
  EXPECT_NEAR(colour::srgb_to_lab(0, 0, 0).L, 0, 1e-3);
}

// Reference values from an independent converter (D65, sRGB).
TEST(ColourSpace, LabOfKnownColours) {
  struct Case {
    std::uint8_t r, g, b;
    // Named bb because b is already the blue byte.
    double L, a, bb;
  } cases[] = {
      {255, 0, 0, 53.2403, 80.0953, 67.2004},    {0, 255, 0, 87.7348, -86.1809, 83.1770},
      {0, 0, 255, 32.2972, 79.1887, -107.866},   {252, 130, 65, 67.3136, 42.0486, 54.7296},
      {40, 80, 200, 38.4756, 30.2860, -66.2121},
  };
  for (const Case& c : cases) {
    Lab lab = colour::srgb_to_lab(c.r, c.g, c.b);
    // The casts print the components as numbers; a uint8_t would be streamed as a character.
    EXPECT_NEAR(lab.L, c.L, 0.01) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    EXPECT_NEAR(lab.a, c.a, 0.01) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    EXPECT_NEAR(lab.b, c.bb, 0.01) << int(c.r) << "," << int(c.g) << "," << int(c.b);
  }
  // A VGA triplet is converted as shown: (63, 32, 16) is (255, 130, 65).
  const std::uint8_t vga[3] = {63, 32, 16};
  Lab shown = colour::vga_to_lab(vga);
  Lab direct = colour::srgb_to_lab(255, 130, 65);
  // Both sides are computed, so they must agree within a few float steps, not just 0.01.
  EXPECT_FLOAT_EQ(shown.L, direct.L);
  EXPECT_FLOAT_EQ(shown.a, direct.a);
  EXPECT_FLOAT_EQ(shown.b, direct.b);
}

}  // namespace
