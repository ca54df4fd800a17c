// The characteristics report of "MORVA <source> [palette] /?".
#pragma once

#include <cstdint>

#include "morva/state.h"

namespace morva {

void inforeport(MorvaState& s, const std::uint8_t* picture, const std::uint8_t* palette, int lbm,
                int nfiles);

}  // namespace morva
