// The characteristics report of "MORVA <source> [palette] /?".
#pragma once

#include <cstdint>

#include "morva/state.h"

namespace morva {

// lbm: the palette came with the picture; the palette line ends with the
// estimate of its span when the source was an LBM file (s.lbmsource).
void inforeport(MorvaState& s, const std::uint8_t* picture, const std::uint8_t* palette, int lbm,
                int nfiles);

}  // namespace morva
