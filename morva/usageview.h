// The palette usage screen.
#pragma once

#include <cstdint>

#include "morva/sourceio.h"

namespace morva {

// mode 'Q' starts with markers on.
// The picture is shown scaled into the top right quarter.
void show_palette_usage(const LoadedSource& source, const std::uint8_t* font, int mode);

}  // namespace morva
