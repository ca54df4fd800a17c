// The characteristics reports of "MORVA <source> [palette] /?".
#pragma once

#include <cstdint>

#include "morva/state.h"

namespace morva {

// The report of "MORVA <palette file> /?": entries defined, their range,
// redundant triplets and what the file was read as.
void palettereport(MorvaState& s, const char* name);

// lbm: the palette came with the picture; the palette line ends with the
// estimate of its span when the source was an LBM file (s.lbmsource).
void inforeport(MorvaState& s, const std::uint8_t* picture, const std::uint8_t* palette, int lbm,
                int nfiles);

}  // namespace morva
