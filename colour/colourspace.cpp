#include "colour/colourspace.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

#include "vga/palette.h"

namespace colour {

namespace {

// The cube root of a > 0, on the hot path of every colour converted: a
// guess from the exponent, then Halley's steps, each tripling the digits.
// Written here, measured: std::cbrt in its place gives the same files but
// makes a true-colour picture's quantization about 6% slower. The sRGB
// curve's powers are std::pow: they run once per table entry and per new
// quantizer colour.
double cube_root(double a) {
  double y = std::bit_cast<double>(std::bit_cast<std::uint64_t>(a) / 3 + 0x2A9F7893782DA1CE);
  for (int i = 0; i < 3; ++i) {
    double y3 = y * y * y;
    y *= (y3 + 2 * a) / (2 * y3 + a);
  }
  return y;
}

const std::array<float, 256>& linear_table() {
  static const std::array<float, 256> table = [] {
    std::array<float, 256> t{};
    for (int v = 0; v < 256; ++v) {
      double c = v / 255.0;
      t[v] = static_cast<float>(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
    }
    return t;
  }();
  return table;
}

// The sRGB primaries in XYZ; the white point is their sum, so white has no
// chroma at all.
constexpr double M[3][3] = {
    {0.4124564, 0.3575761, 0.1804375},
    {0.2126729, 0.7151522, 0.0721750},
    {0.0193339, 0.1191920, 0.9503041},
};
constexpr double WHITE[3] = {M[0][0] + M[0][1] + M[0][2], M[1][0] + M[1][1] + M[1][2],
                             M[2][0] + M[2][1] + M[2][2]};

constexpr double DELTA = 6.0 / 29.0;

double lab_f(double t) {
  return t > DELTA * DELTA * DELTA ? cube_root(t) : t / (3 * DELTA * DELTA) + 4.0 / 29.0;
}
double lab_f_inverse(double f) {
  return f > DELTA ? f * f * f : 3 * DELTA * DELTA * (f - 4.0 / 29.0);
}

// The inverse of M.
constexpr double M_INVERSE[3][3] = {
    {3.2404542, -1.5371385, -0.4985314},
    {-0.9692660, 1.8760108, 0.0415560},
    {0.0556434, -0.2040259, 1.0572252},
};

}  // namespace

float srgb_to_linear(std::uint8_t v) { return linear_table()[v]; }

Lab linear_to_lab(float r, float g, float b) {
  double f[3];
  for (int i = 0; i < 3; ++i) f[i] = lab_f((M[i][0] * r + M[i][1] * g + M[i][2] * b) / WHITE[i]);
  return {static_cast<float>(116 * f[1] - 16), static_cast<float>(500 * (f[0] - f[1])),
          static_cast<float>(200 * (f[1] - f[2]))};
}

Lab srgb_to_lab(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return linear_to_lab(srgb_to_linear(r), srgb_to_linear(g), srgb_to_linear(b));
}

void lab_to_srgb(const Lab& lab, float rgb[3]) {
  double fy = (lab.L + 16) / 116.0;
  double xyz[3] = {lab_f_inverse(fy + lab.a / 500.0) * WHITE[0], lab_f_inverse(fy) * WHITE[1],
                   lab_f_inverse(fy - lab.b / 200.0) * WHITE[2]};
  for (int i = 0; i < 3; ++i) {
    double v = M_INVERSE[i][0] * xyz[0] + M_INVERSE[i][1] * xyz[1] + M_INVERSE[i][2] * xyz[2];
    v = std::clamp(v, 0.0, 1.0);
    v = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
    rgb[i] = static_cast<float>(255 * v);
  }
}

Lab vga_to_lab(const std::uint8_t* triplet) {
  return srgb_to_lab(vga::eight_bits(triplet[0]), vga::eight_bits(triplet[1]),
                     vga::eight_bits(triplet[2]));
}

}  // namespace colour
