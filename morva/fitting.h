// Fitting a picture to a palette that is already fixed (/F, /FD): every
// pixel takes the nearest used entry of the named palette, with or without
// error diffusion, after the before/after preview and the accept question.
#pragma once

#include <cstdint>

#include "morva/state.h"

namespace morva {

// picture and palette: the loaded source (s.truecolour, when it holds the
// source's own pixels, is fitted instead). palettename: the palette file as
// typed. diffuse: /FD. Returns with *newpicture made, or ends the run.
void fitpicture(MorvaState& s, const std::uint8_t* picture, const std::uint8_t* palette,
                const char* palettename, bool diffuse, std::uint8_t* namedpalette,
                std::uint8_t** newpicture);

}  // namespace morva
