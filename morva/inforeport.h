// The characteristics reports of "MORVA <source> [palette] /?".
#pragma once

#include <cstdint>

#include "morva/sourceio.h"

namespace morva {

// The report of "MORVA <palette file> /?": entries defined, their range,
// redundant triplets and what the file was read as.
void palette_report(const char* name);

// file_count: 2 when a palette file was named beside the picture. The palette
// line ends with the estimate of its span when the source was an LBM file.
// A picture that is not 320x200 gets one line more: its size.
void info_report(const LoadedSource& source, int file_count);

}  // namespace morva
