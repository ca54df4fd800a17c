// Loading the source, saving pictures and palettes, the replace prompt and
// the key reader with its user break.
#pragma once

#include <cstdint>

#include "morva/state.h"

namespace morva {

// Reads a raw picture with its palette file, or an LBM file, into a new
// source block. derive 1: a raw source's palette is its name with ".PAL";
// derive 0: the palette is read from the file named in targetname.
void loadsource(MorvaState& s, const char* name, std::uint8_t** picture, std::uint8_t** palette,
                int& lbm, int derive);

// Writes the picture (unless paletteonly) and the palette, under the
// source's own names (inplace 1) or a target name typed by the user.
void savepicandpal(MorvaState& s, const char* name, const std::uint8_t* picture,
                   const std::uint8_t* palette, int& lbm, int inplace, int paletteonly);

// 1 when the file does not exist or may be replaced; 0 on a refusal (with
// mode 1 a refusal ends the run).
int testexistence(const char* name, int mode);

// One key: a character code, or 256 + scan code. With breakallowed 1, ESC
// and Ctrl-C end the run as a user break.
int getkb(int breakallowed);

}  // namespace morva
