// Fitting a picture to a palette that is already fixed (/F, /FD, /FO): every
// pixel takes the nearest used entry of the named palette, or a dither of
// entries (error diffusion or an ordered pattern), after the before/after
// preview and the accept question.
#pragma once

#include <cstdint>

#include "morva/sourceio.h"
#include "morva/state.h"

namespace morva {

// /F, /FD, /FO.
enum class FitMethod { Nearest, Diffused, Ordered };

// source: as loaded (its true-colour pixels, when it kept them, are fitted
// instead of its picture, and released before the result is returned). palette_name: the palette
// file as typed, read into named_palette. strength: of the dither, 0..100. Returns the fitted
// picture, at the source's size, or ends the run.
picture::Image fit_picture(const MorvaState& s, LoadedSource& source, const char* palette_name,
                           FitMethod method, int strength, std::uint8_t* named_palette);

}  // namespace morva
