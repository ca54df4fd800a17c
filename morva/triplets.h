// The triplet engine: sorting, redundancy counts, merging, reduction, new indices.
#pragma once

#include <cstdint>

#include "morva/state.h"

namespace morva {

// mode 2 counts only; mode 1 processes fully. count 0: no reduction.
// Returns (redundant entries << 8 | redundant triplets) with count 0, else
// 1 when merging redundant entries alone used up the budget.
int processtriplets(MorvaState& s, const std::uint8_t* palette, int mode, int base, int count,
                    int component);

}  // namespace morva
