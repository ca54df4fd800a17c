// The CIEDE2000 colour difference: how far apart two colours look. The
// measure of every result against its original, and what /RP's last pass
// lowers.
#pragma once

#include "colour/colourspace.h"

namespace colour {

double ciede2000(double L1, double a1, double b1, double L2, double a2, double b2);
double ciede2000(const Lab& p, const Lab& q);

}  // namespace colour
