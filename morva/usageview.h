// The palette usage screen.
#pragma once

#include <cstdint>

#include "morva/state.h"

namespace morva {

// mode 'Q' starts with markers on; lbm 1 for an LBM source.
// The picture is shown scaled into the top right quarter.
void Show_Palette_Usage(MorvaState& s, const picture::Image& picture, const std::uint8_t* font,
                        int mode, int lbm);

}  // namespace morva
