// Palette PNG files as the snapshots and picture/ write them, through libpng.
#pragma once

#include <png.h>

#include <cstdint>
#include <vector>

namespace platform {

// Appends a picture of palette indices (width x height, row-major) to out
// as an 8-bit palette PNG file whose PLTE holds the first `entries` colours
// given (1 to 256; no pixel may be past them), entry `transparent` (when not
// -1, one of them) marked clear by a tRNS chunk; false when libpng fails.
bool encode_palette_png(const std::uint8_t* pixels, int width, int height, const png_color* colours,
                        std::vector<std::uint8_t>& out, int entries = 256, int transparent = -1);

}  // namespace platform
