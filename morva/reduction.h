// Color reduction with its before/after preview.
#pragma once

#include <cstdint>

#include "morva/state.h"

namespace morva {

// Checks, reduces by n colors, previews and asks; returns with *newpalette
// made, or ends the run.
void reducecolors(MorvaState& s, std::uint8_t* picture, std::uint8_t* palette, int n,
                  int component, int used, std::uint8_t** newpalette);

}  // namespace morva
