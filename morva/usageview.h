// The palette usage screen.
#pragma once

#include <cstdint>

#include "morva/state.h"
#include "morva/tables.h"

namespace morva {

// mode 'Q' starts with markers on.
// The picture is shown scaled into the top right quarter.
void Show_Palette_Usage(MorvaState& s, const picture::Image& picture, const std::uint8_t* font,
                        int mode, PaletteSource source);

}  // namespace morva
