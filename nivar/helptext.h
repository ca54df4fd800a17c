// The usage lines and the help text of the box cutters.
#pragma once

#include <string>

#include "nivar/nivar.h"

namespace nivar {

// "NIVAR" or "NIVARP".
const char* programname(Layout layout);

// The two usage lines, without a line end behind the second.
std::string usagestring(Layout layout);

// Shown after the usage by /?: lines of at most 80 columns.
std::string helptext(Layout layout);

}  // namespace nivar
