// Showing a box file laid out as boxes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "nivar/layouts.h"

namespace nivar {

// Puts each box of the stream at its grid place of a 320x200 image, in the
// order the cutter takes it; a box the stream fills only in part gets 0 for
// the missing bytes. What no box covers is left as it was.
void layout_boxes(const std::uint8_t* stream, std::size_t length, const BoxOrder& order,
                  std::uint8_t* screen);

// The box cutters' whole show: mode, palette, picture (64000 bytes), one
// key, text mode. Of an extended key only the 0 is read.
void view_picture(const std::uint8_t* picture, const std::uint8_t* palette);

// Lays the loaded file out on a cleared screen image and shows it until a
// key is pressed.
void view_boxes(const char* source_name, const std::uint8_t* stream, std::size_t length,
                const std::uint8_t* palette, const BoxOrder& order);

}  // namespace nivar
