// The characteristics reports of "MORVA <source> [palette] /?".
#pragma once

#include <cstdint>

#include "morva/state.h"
#include "morva/tables.h"

namespace morva {

// The report of "MORVA <palette file> /?": entries defined, their range,
// redundant triplets and what the file was read as.
void palettereport(MorvaState& s, const char* name);

// source: where the palette came from; the palette line ends with the
// estimate of its span when the source was an LBM file (s.lbmsource).
// A picture that is not 320x200 gets one line more: its size.
void inforeport(MorvaState& s, const picture::Image& picture, PaletteSource source, int nfiles);

}  // namespace morva
