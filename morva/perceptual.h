// Perceptual color reduction: the merges of /RP.
#pragma once

#include <cstdint>

#include "morva/state.h"

namespace morva {

// Takes up to `budget` colors out of the color groups in s.colors, weighing
// each entry by its pixels (`pixels`, 256 counts). Groups are merged by the
// least rise in squared CIELAB error over all pairs; each group keeps the
// triplet of one of its members, which it writes into every member's slot
// of s.sortedpal. Two groups that show the same triplet never merge, as in
// /R.
void reduceperceptually(MorvaState& s, const std::uint32_t* pixels, int budget);

}  // namespace morva
