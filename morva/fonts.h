#pragma once
#include <cstdint>

namespace morva {
// 47 glyphs of 4x5 pixels, one byte per pixel.
extern const std::uint8_t fonts[940];
}  // namespace morva
