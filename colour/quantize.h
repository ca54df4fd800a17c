// True-colour pictures into the 256 colours of the VGA, at its 6-bit
// precision.
#pragma once

#include <cstdint>

namespace colour {

struct Quantized {
  int colours = 0;     // distinct 8-bit colours of the picture
  bool exact = false;  // 256 or fewer distinct 6-bit colours: taken as they are
};

// rgb: `count` pixels of 8-bit R, G, B. Writes `count` indices and a
// 768-byte palette of 6-bit triplets; entries the result does not need
// are unused (80h). A picture of 256 or fewer distinct 6-bit colours
// keeps them, each an entry in order of first appearance; otherwise the
// palette is chosen to make the CIELAB error of the pixels small, and each
// pixel takes its nearest entry. With `leaveout` (an entry, not -1) the
// colours go into the other 255 entries and that one stays unused.
Quantized quantize(const std::uint8_t* rgb, int count, std::uint8_t* indices, std::uint8_t* palette,
                   int leaveout = -1);

}  // namespace colour
