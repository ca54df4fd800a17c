// Concatenating and combining the palettes of two pictures.
#pragma once

#include <cstdint>

#include "morva/state.h"
#include "morva/tables.h"

namespace morva {

// The whole /C flow after source 1 is loaded: loads source 2, joins, writes.
// sw is the switch text behind its mark.
// Each picture keeps its own size.
void joinpalettes(MorvaState& s, picture::Image& picture1, PaletteSource source1, const char* file1,
                  const char* file2, const char* sw);

}  // namespace morva
