// The usage lines and the help text of the box cutters.
#pragma once

#include <string>

#include "nivar/nivar.h"

namespace nivar {

// "NIVAR" or "NIVARP".
const char* program_name(Layout layout);

// The two usage lines, without a line end behind the second.
std::string usage_string(Layout layout);

// Shown after the usage by /?: lines of at most 80 columns.
std::string help_text(Layout layout);

}  // namespace nivar
