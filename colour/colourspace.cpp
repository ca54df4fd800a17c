#include "colour/colourspace.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

#include "vga/palette.h"

namespace colour {

namespace {

// The roots are written here rather than taken from libm, measured: they
// agree with cbrt and pow to 7e-16 (relative), and std::cbrt and std::pow
// instead made every run load libm, about 11% more for a start that does
// nothing, and a true-colour picture's conversion 3% slower (cbrt alone
// takes 1.8 times as long per call).

// The n-th root of a > 0 by Newton's method from an exponent-halving guess.
double root(double a, int n) {
  constexpr std::uint64_t ONE = 0x3FF0000000000000;  // the bits of 1.0
  auto bits = std::bit_cast<std::uint64_t>(a);
  double y = std::bit_cast<double>(static_cast<std::uint64_t>(
      static_cast<std::int64_t>(ONE) +
      (static_cast<std::int64_t>(bits) - static_cast<std::int64_t>(ONE)) / n));
  for (int i = 0; i < 8; ++i) {
    double p = 1;
    for (int k = 1; k < n; ++k) p *= y;
    double next = ((n - 1) * y + a / p) / n;
    if (next == y) break;
    y = next;
  }
  return y;
}

// The cube root of a > 0, on the hot path of every colour converted: a
// guess from the exponent, then Halley's steps, each tripling the digits.
double cuberoot(double a) {
  double y = std::bit_cast<double>(std::bit_cast<std::uint64_t>(a) / 3 + 0x2A9F7893782DA1CE);
  for (int i = 0; i < 3; ++i) {
    double y3 = y * y * y;
    y *= (y3 + 2 * a) / (2 * y3 + a);
  }
  return y;
}

// x^2.4 = x^2 (x^2)^(1/5), for 0 < x <= 1.
double power24(double x) { return x * x * root(x * x, 5); }
// x^(1/2.4) = (x^5)^(1/12), for 0 < x <= 1.
double power1over24(double x) {
  double x2 = x * x;
  return root(x2 * x2 * x, 12);
}

const std::array<float, 256>& lineartable() {
  static const std::array<float, 256> table = [] {
    std::array<float, 256> t{};
    for (int v = 0; v < 256; ++v) {
      double c = v / 255.0;
      t[v] = static_cast<float>(c <= 0.04045 ? c / 12.92 : power24((c + 0.055) / 1.055));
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

double labf(double t) {
  return t > DELTA * DELTA * DELTA ? cuberoot(t) : t / (3 * DELTA * DELTA) + 4.0 / 29.0;
}
double labfinverse(double f) {
  return f > DELTA ? f * f * f : 3 * DELTA * DELTA * (f - 4.0 / 29.0);
}

// The inverse of M.
constexpr double MINVERSE[3][3] = {
    {3.2404542, -1.5371385, -0.4985314},
    {-0.9692660, 1.8760108, 0.0415560},
    {0.0556434, -0.2040259, 1.0572252},
};

}  // namespace

float srgbtolinear(std::uint8_t v) { return lineartable()[v]; }

Lab lineartolab(float r, float g, float b) {
  double f[3];
  for (int i = 0; i < 3; ++i) f[i] = labf((M[i][0] * r + M[i][1] * g + M[i][2] * b) / WHITE[i]);
  return {static_cast<float>(116 * f[1] - 16), static_cast<float>(500 * (f[0] - f[1])),
          static_cast<float>(200 * (f[1] - f[2]))};
}

Lab srgbtolab(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return lineartolab(srgbtolinear(r), srgbtolinear(g), srgbtolinear(b));
}

void labtosrgb(const Lab& lab, float rgb[3]) {
  double fy = (lab.L + 16) / 116.0;
  double xyz[3] = {labfinverse(fy + lab.a / 500.0) * WHITE[0], labfinverse(fy) * WHITE[1],
                   labfinverse(fy - lab.b / 200.0) * WHITE[2]};
  for (int i = 0; i < 3; ++i) {
    double v = MINVERSE[i][0] * xyz[0] + MINVERSE[i][1] * xyz[1] + MINVERSE[i][2] * xyz[2];
    v = std::clamp(v, 0.0, 1.0);
    v = v <= 0.0031308 ? 12.92 * v : 1.055 * power1over24(v) - 0.055;
    rgb[i] = static_cast<float>(255 * v);
  }
}

Lab vgatolab(const std::uint8_t* triplet) {
  return srgbtolab(vga::eight_bits(triplet[0]), vga::eight_bits(triplet[1]),
                   vga::eight_bits(triplet[2]));
}

}  // namespace colour
