// Concatenating and combining the palettes of two pictures.
#pragma once

#include <cstdint>

#include "morva/sourceio.h"
#include "morva/state.h"

namespace morva {

// The whole /C flow after source 1 is loaded: loads source 2 (file2), joins,
// writes both sources' files in place. sw is the switch text behind its mark.
// Each picture keeps its own size.
void join_palettes(MorvaState& s, LoadedSource& first_source, const char* file2, const char* sw);

}  // namespace morva
