// The new palette and picture of the rewriting operations, and /M.
#pragma once

#include <cstdint>

#include "morva/state.h"

namespace morva {

// prefix: -1, or how many triplets of palette to copy first. start: first
// position in sorting mode.
// Each returns the new palette, a block of the run (768 bytes).
std::uint8_t* createnewpal(MorvaState& s, const std::uint8_t* palette, int prefix, int start);
// The picture's first s.loaded pixels through convtabl (shifted first), at
// its size; the rest on 0.
picture::Image createnewpic(MorvaState& s, const picture::Image& picture, int shift);
std::uint8_t* move_entries(MorvaState& s, std::uint8_t* palette, int n, int lbm);

}  // namespace morva
