// Color reduction with its before/after preview.
#pragma once

#include <cstdint>

#include "morva/state.h"

namespace morva {

// Which colors merge: the closest neighbours in the sort order of
// `component` (/R, /RG, /RB), or the pairs that add the least visible error
// by the picture's pixels (/RP).
enum class ReductionMethod { Neighbours, Perceptual };

// Checks, reduces by n colors, previews and asks; returns the new palette
// (a block of the run), or ends the run.
std::uint8_t* reducecolors(MorvaState& s, const picture::Image& picture, std::uint8_t* palette,
                           int n, int component, int used,
                           ReductionMethod method = ReductionMethod::Neighbours);

}  // namespace morva
