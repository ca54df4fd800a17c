// The CIEDE2000 colour difference, the measure of how far a reduced picture
// is from its original (the colour library's, checked by test_ciede2000).
#pragma once

#include "colour/ciede2000.h"

namespace testing_support {

using colour::ciede2000;

}  // namespace testing_support
