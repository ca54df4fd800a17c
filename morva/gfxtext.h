// Text on the graphics screen in the 4x5 font of `fonts`.
#pragma once

#include <cstdint>

namespace morva {

// Sets the ink pixels of a width x height glyph (one byte per pixel, 0 is
// transparent) with its top left corner at (x, y). Not clipped: ink past
// the right edge lands one row lower; ink past graphics memory is dropped.
void put_letter(const std::uint8_t* glyph, unsigned width, unsigned height, int x, int y,
                int color);

// printf to the graphics screen at a pitch of 4 pixels; characters without
// a glyph leave their gap. At most 255 characters are drawn.
void graphics_print(int x, int y, int color, const std::uint8_t* font, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

}  // namespace morva
