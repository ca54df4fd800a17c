// One palette for many pictures (/S): the colours of every source together
// quantized into a range of entries, around the entries an existing
// palette keeps outside it.
#pragma once

#include "commandline/parameters.h"
#include "morva/state.h"

namespace morva {

// Whether the command line asks for it: a switch /S... anywhere. It takes
// any number of sources, so it is told before the count of parameters is
// checked.
bool shared_palette_line(const command_line::Parameters& params);

// morva <source> [<source> ...] /S[:a-b] <palette>: reads every source
// before anything is written (one that cannot be read ends the run, named),
// makes entries a to b (0 to 255 without a range) and writes the palette
// in its name's format after the replace question.
void shared_palette(const MorvaState& s, const command_line::Parameters& params);

}  // namespace morva
