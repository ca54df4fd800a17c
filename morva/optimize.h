// The new palette and picture of the rewriting operations, and /M.
#pragma once

#include <cstdint>

#include "morva/state.h"

namespace morva {

// prefix: -1, or how many triplets of palette to copy first. start: first
// position in sorting mode.
void createnewpal(MorvaState& s, std::uint8_t** newpalette, const std::uint8_t* palette, int prefix,
                  int start);
void createnewpic(MorvaState& s, std::uint8_t** newpicture, const std::uint8_t* picture, int shift);
void move_entries(MorvaState& s, std::uint8_t** newpalette, std::uint8_t* palette, int n, int lbm);

}  // namespace morva
