// The palette usage screen.
#pragma once

#include <cstdint>

#include "morva/state.h"

namespace morva {

// mode 'Q' starts with markers on; lbm 1 for an LBM source.
void Show_Palette_Usage(MorvaState& s, const std::uint8_t* picture, const std::uint8_t* palette,
                        const std::uint8_t* font, int mode, int lbm);

}  // namespace morva
