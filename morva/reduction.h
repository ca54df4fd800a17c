// Color reduction with its before/after preview.
#pragma once

#include <cstdint>

#include "morva/state.h"
#include "morva/tables.h"
#include "picture/image.h"

namespace morva {

// Which colors merge: the closest neighbours in the sort order of
// `component` (/R, /RG, /RB), or the pairs that add the least visible error
// by the picture's pixels (/RP).
enum class ReductionMethod { Neighbours, Perceptual };

// Checks, reduces the picture's first `loaded` pixels by n colors (of the
// `used` ones in `usage`), previews and asks; returns the new palette (a
// block of the heap) with the picture's new indices in `conversion`, or ends
// the run.
std::uint8_t* reduce_colors(RunHeap& heap, const picture::Image& picture, std::size_t loaded,
                            const UsageTable& usage, const std::uint8_t* palette, int n,
                            int component, int used, ConversionTable& conversion,
                            ReductionMethod method = ReductionMethod::Neighbours);

}  // namespace morva
