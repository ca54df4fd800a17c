// The new palette and picture of the rewriting operations, and /M.
#pragma once

#include <cstdint>

#include "morva/state.h"
#include "morva/tables.h"
#include "morva/triplets.h"
#include "picture/image.h"

namespace morva {

// Each returns the new palette, a block of the heap (768 bytes).

// The engine's groups at their new indices, numbered as the engine was told.
// prefix: -1, or how many triplets of palette to copy first. start: first
// position by sort order.
std::uint8_t* build_new_palette(RunHeap& heap, const EngineResult& engine, Numbering numbering,
                                const std::uint8_t* palette, int prefix, int start);
// The picture's first `loaded` pixels through the conversion table (shifted
// first), at its size; the rest on 0.
picture::Image build_new_picture(const RunHeap& heap, const picture::Image& picture,
                                 std::size_t loaded, const ConversionTable& conversion, int shift);
// /M: the palette's span moved to start at n; the used entries' new indices
// into `conversion`. A palette inside the picture is cut to its estimated span.
std::uint8_t* move_entries(RunHeap& heap, const UsageTable& usage, std::uint8_t* palette, int n,
                           PaletteSource source, ConversionTable& conversion);

}  // namespace morva
