/*
 * Computes the CIEDE2000 difference of two Lab colours. The six-number overload does the work in
 * one pass: it stretches the a axis, turns both colours into lightness, chroma and hue, weights
 * the differences and combines them; the Lab overload unpacks its arguments into it. Angles stay
 * in degrees and are multiplied by DEG inside each sine or cosine.
 */
#include "support/ciede2000.h"

#include <cmath>
#include <numbers>

namespace testing_support {

namespace {

constexpr double DEG = std::numbers::pi / 180;

double power_7(double x) {
  double x2 = x * x;
  return x2 * x2 * x2 * x;
}

// Hue angle in degrees, 0..360; 0 for a colour without chroma.
double hue(double b, double a) {
  if (a == 0 && b == 0) return 0;
  double h = std::atan2(b, a) / DEG;
  return h < 0 ? h + 360 : h;
}

}  // namespace

double ciede2000(double L1, double a1, double b1, double L2, double a2, double b2) {
  constexpr double POW25_7 = 6103515625.0;  // 25^7
  double Cbar = (std::hypot(a1, b1) + std::hypot(a2, b2)) / 2;
  double G = 0.5 * (1 - std::sqrt(power_7(Cbar) / (power_7(Cbar) + POW25_7)));
  double ap1 = (1 + G) * a1, ap2 = (1 + G) * a2;
  double Cp1 = std::hypot(ap1, b1), Cp2 = std::hypot(ap2, b2);
  double hp1 = hue(b1, ap1), hp2 = hue(b2, ap2);

  double dL = L2 - L1;
  double dC = Cp2 - Cp1;
  double dh = 0;
  if (Cp1 * Cp2 != 0) {
    dh = hp2 - hp1;
    // Takes the short way round the hue circle: from 350 to 10 degrees the raw -340 becomes 20.
    if (dh > 180) dh -= 360;
    if (dh < -180) dh += 360;
  }
  double dH = 2 * std::sqrt(Cp1 * Cp2) * std::sin(dh / 2 * DEG);

  double Lbar = (L1 + L2) / 2;
  double Cpbar = (Cp1 + Cp2) / 2;
  // If one colour has no chroma its hue is 0, so the undivided sum is the other's hue.
  double hbar = hp1 + hp2;
  if (Cp1 * Cp2 != 0) {
    // The mean must lie on the shorter arc: 350 and 20 sum to 370, which becomes 10 and halves to
    // 5.
    if (std::fabs(hp1 - hp2) > 180) hbar += hbar < 360 ? 360 : -360;
    hbar /= 2;
  }
  double T = 1 - 0.17 * std::cos((hbar - 30) * DEG) + 0.24 * std::cos(2 * hbar * DEG) +
             0.32 * std::cos((3 * hbar + 6) * DEG) - 0.20 * std::cos((4 * hbar - 63) * DEG);
  double dtheta = 30 * std::exp(-std::pow((hbar - 275) / 25, 2));
  double RC = 2 * std::sqrt(power_7(Cpbar) / (power_7(Cpbar) + POW25_7));
  double L50 = (Lbar - 50) * (Lbar - 50);
  double SL = 1 + 0.015 * L50 / std::sqrt(20 + L50);
  double SC = 1 + 0.045 * Cpbar;
  double SH = 1 + 0.015 * Cpbar * T;
  double RT = -std::sin(2 * dtheta * DEG) * RC;

  double l = dL / SL, c = dC / SC, h = dH / SH;
  return std::sqrt(l * l + c * c + h * h + RT * c * h);
}

double ciede2000(const colour::Lab& p, const colour::Lab& q) {
  return ciede2000(p.L, p.a, p.b, q.L, q.a, q.b);
}

}  // namespace testing_support
