// The CIEDE2000 colour difference, the measure of how far a reduced picture
// is from its original.
#pragma once

#include "colour/colourspace.h"

namespace testing_support {

double ciede2000(double L1, double a1, double b1, double L2, double a2, double b2);
double ciede2000(const colour::Lab& p, const colour::Lab& q);

}  // namespace testing_support
