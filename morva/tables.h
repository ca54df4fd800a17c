// The tables that pass between the palette fixer's steps: which entries a
// picture uses, how its pixels are renumbered, and where its palette comes from.
#pragma once

#include <array>
#include <cstdint>

#include "picture/rawfiles.h"

namespace morva {

// One value per entry: -1 unused, >= 0 the entry's color group, < -1 a kept
// triplet (kept_value). Filled by count_picture_colours, which numbers the groups in
// the order the picture first uses them.
using UsageTable = std::array<std::int16_t, picture::ENTRIES>;

// A picture's old entry to its new one.
using ConversionTable = std::array<std::uint8_t, picture::ENTRIES>;

// A kept triplet's value in the usage table, and back: its index moved below -1.
constexpr int KEPT_OFFSET = 1024;
inline std::int16_t kept_value(int index) { return static_cast<std::int16_t>(index - KEPT_OFFSET); }
inline int kept_index(std::int16_t value) { return value + KEPT_OFFSET; }

// Where a source's palette came from.
enum class PaletteSource {
  File,    // a raw picture: the palette file beside it, or the one named
  Inside,  // a picture file (LBM, PNG, PCX, BMP, GIF) that carries its own
};

}  // namespace morva
