// Perceptual color reduction: the merges of /RP.
#pragma once

#include <cstdint>

#include "morva/triplets.h"

namespace morva {

// Takes up to `budget` colors out of the engine's color groups (s.groups),
// weighing each entry by its pixels (`pixels`, 256 counts). Groups are merged
// by the least rise in squared CIELAB error over all pairs; each group keeps
// the triplet of one of its members, which it writes into every member's
// slot of s.sorted_palette. Two groups that show the same triplet never merge, as in
// /R.
void reduce_perceptually(EngineResult& s, const std::uint32_t* pixels, int budget);

}  // namespace morva
