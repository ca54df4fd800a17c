// Fitting a picture to a palette that is already fixed (/F, /FD, /FO): every
// pixel takes the nearest used entry of the named palette, or a dither of
// entries (error diffusion or an ordered pattern), after the before/after
// preview and the accept question.
#pragma once

#include <cstdint>

#include "morva/state.h"

namespace morva {

// /F, /FD, /FO.
enum class FitMethod { Nearest, Diffused, Ordered };

// picture and palette: the loaded source (s.truecolour, when it holds the
// source's own pixels, is fitted instead). palettename: the palette file as
// typed. strength: of the dither, 0..100. Returns with *newpicture made, or ends the run.
void fitpicture(MorvaState& s, const std::uint8_t* picture, const std::uint8_t* palette,
                const char* palettename, FitMethod method, int strength, std::uint8_t* namedpalette,
                std::uint8_t** newpicture);

}  // namespace morva
