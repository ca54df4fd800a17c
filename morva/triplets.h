// The triplet engine: sorting, redundancy counts, merging, reduction, new indices.
#pragma once

#include <cstdint>

#include "morva/state.h"

namespace morva {

// CountOnly sorts and counts; Process goes on to merge, reduce and number.
enum class EngineMode { Process, CountOnly };

// count 0: no reduction. Returns (redundant entries << 8 | redundant
// triplets), a byte each, with count 0; else 1 when merging redundant
// entries alone used up the budget. Process asks before merging redundant
// entries (ESC or Ctrl-C end the run) and ends the run when the new indices
// do not fit behind base. The reduction merges neighbours in the sort
// order; given the pixels of each entry (256 counts), it is the perceptual
// one of /RP instead.
int processtriplets(MorvaState& s, const std::uint8_t* palette, EngineMode mode, int base,
                    int count, int component, const std::uint32_t* pixels = nullptr);

}  // namespace morva
