// The box cutter, one source for both layouts.
#pragma once

namespace nivar {

enum class Layout { Linear, Planar };

// The whole run; returns the exit status.
int nivar_main(Layout layout, int argc, const char* const* argv);

}  // namespace nivar
